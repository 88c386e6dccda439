<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_GB">
<context>
    <name>saltmarsh</name>
    <message id="100">
        <source>The e-mail sync program cannot start: its system components failed to initialise.</source>
        <translation>The e-mail sync program cannot start: its system components failed to initialise.</translation>
    </message>
    <message id="104">
        <source>The phone was disconnected during the synchronisation. Connect it again and start the synchronisation once more.</source>
        <translation>The phone was disconnected during the synchronisation. Connect it again and start the synchronisation once more.</translation>
    </message>
    <message id="106">
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message id="107">
        <source>Cancel</source>
        <translation>Cancel</translation>
    </message>
    <message id="108">
        <source>Change the folders of this pairing</source>
        <translation>Change the folders of this pairing</translation>
    </message>
    <message id="109">
        <source>Pair a phone folder with a PC folder</source>
        <translation>Pair a phone folder with a PC folder</translation>
    </message>
    <message id="110">
        <source>Remove this pairing</source>
        <translation>Remove this pairing</translation>
    </message>
    <message id="113">
        <source>Sync settings</source>
        <translation>Sync settings</translation>
    </message>
    <message id="114">
        <source>%1 is using the phone now.</source>
        <translation>%1 is using the phone now.</translation>
    </message>
    <message id="115">
        <source>Start the synchronisation again when it has finished.</source>
        <translation>Start the synchronisation again when it has finished.</translation>
    </message>
    <message id="119">
        <source>Help</source>
        <translation>Help</translation>
    </message>
    <message id="122">
        <source>%1: remove the pairing %2?</source>
        <translation>%1: remove the pairing %2?</translation>
    </message>
    <message id="128">
        <source>Messages larger than</source>
        <translation>Messages larger than</translation>
    </message>
    <message id="129">
        <source>Messages older than</source>
        <translation>Messages older than</translation>
    </message>
    <message id="130">
        <source>Attachments larger than</source>
        <translation>Attachments larger than</translation>
    </message>
    <message id="146">
        <source>Synchronising with</source>
        <translation>Synchronising with</translation>
    </message>
    <message id="147">
        <source>The synchronisation stopped before it was complete.</source>
        <translation>The synchronisation stopped before it was complete.</translation>
    </message>
    <message id="148">
        <source>The synchronisation is complete.</source>
        <translation>The synchronisation is complete.</translation>
    </message>
    <message id="149">
        <source>Close</source>
        <translation>Close</translation>
    </message>
    <message id="156">
        <source>Leave out of the synchronisation</source>
        <translation>Leave out of the synchronisation</translation>
    </message>
    <message id="157">
        <source>Defaults</source>
        <translation>Defaults</translation>
    </message>
    <message id="160">
        <source>The largest value allowed is </source>
        <translation>The largest value allowed is </translation>
    </message>
    <message id="161">
        <source>days</source>
        <translation>days</translation>
    </message>
    <message id="163">
        <source>KB</source>
        <translation>KB</translation>
    </message>
    <message id="164">
        <source>E-mail Sync version </source>
        <translation>E-mail Sync version </translation>
    </message>
    <message id="165">
        <source>Sync engine version </source>
        <translation>Sync engine version </translation>
    </message>
    <message id="166">
        <source>Copyright © Orvane. All rights reserved.</source>
        <translation>Copyright © Orvane. All rights reserved.</translation>
    </message>
    <message id="167">
        <source>The phone's folder list cannot be read. Check the phone's connection and try again.</source>
        <translation>The phone's folder list cannot be read. Check the phone's connection and try again.</translation>
    </message>
    <message id="168">
        <source>The PC folder "%1" no longer exists. Change or remove its pairing, then synchronise again.</source>
        <translation>The PC folder "%1" no longer exists. Change or remove its pairing, then synchronise again.</translation>
    </message>
    <message id="2034">
        <source>Minimise</source>
        <translation>Minimise</translation>
    </message>
    <message id="2035">
        <source>Maximise</source>
        <translation>Maximise</translation>
    </message>
    <message id="2036">
        <source>Restore</source>
        <translation>Restore</translation>
    </message>
    <message id="2037">
        <source>Close</source>
        <translation>Close</translation>
    </message>
    <message id="2038">
        <source>Settings</source>
        <translation>Settings</translation>
    </message>
    <message id="57344">
        <source>E-mailSync</source>
        <translation>E-mailSync</translation>
    </message>
    <message id="3000">
        <source>Synchronise</source>
        <translation>Synchronise</translation>
    </message>
    <message id="3001">
        <source>No phone is connected. Connect a phone to pair its e-mail folders with the PC's.</source>
        <translation>No phone is connected. Connect a phone to pair its e-mail folders with the PC's.</translation>
    </message>
    <message id="3002">
        <source>Pair e-mail folders</source>
        <translation>Pair e-mail folders</translation>
    </message>
    <message id="3003">
        <source>Phone folders</source>
        <translation>Phone folders</translation>
    </message>
    <message id="3004">
        <source>PC mail folders</source>
        <translation>PC mail folders</translation>
    </message>
    <message id="3005">
        <source>Synchronise this pairing</source>
        <translation>Synchronise this pairing</translation>
    </message>
    <message id="3006">
        <source>Choose one phone folder and one PC folder.</source>
        <translation>Choose one phone folder and one PC folder.</translation>
    </message>
    <message id="3007">
        <source>Sync progress</source>
        <translation>Sync progress</translation>
    </message>
    <message id="3008">
        <source>Added</source>
        <translation>Added</translation>
    </message>
    <message id="3009">
        <source>Changed</source>
        <translation>Changed</translation>
    </message>
    <message id="3010">
        <source>Deleted</source>
        <translation>Deleted</translation>
    </message>
    <message id="3011">
        <source>On the PC</source>
        <translation>On the PC</translation>
    </message>
    <message id="3012">
        <source>Stop</source>
        <translation>Stop</translation>
    </message>
    <message id="3013">
        <source>%1 items done</source>
        <translation>%1 items done</translation>
    </message>
    <message id="3014">
        <source>Preparing…</source>
        <translation>Preparing…</translation>
    </message>
    <message id="3015">
        <source>The PC's mail folders cannot be read: %1</source>
        <translation>The PC's mail folders cannot be read: %1</translation>
    </message>
    <message id="3016">
        <source>Stopping…</source>
        <translation>Stopping…</translation>
    </message>
    <message id="3017">
        <source>Settings…</source>
        <translation>Settings…</translation>
    </message>
    <message id="3018">
        <source>About…</source>
        <translation>About…</translation>
    </message>
    <message id="3019">
        <source>About E-mailSync</source>
        <translation>About E-mailSync</translation>
    </message>
    <message id="3020">
        <source>Check a pairing to include it in the synchronisation.</source>
        <translation>Check a pairing to include it in the synchronisation.</translation>
    </message>
</context>
</TS>
