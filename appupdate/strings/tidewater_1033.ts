<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_US">
<context>
    <name>tidewater</name>
    <message id="107">
        <source>Cancel</source>
        <translation>Cancel</translation>
    </message>
    <message id="108">
        <source>Internet connection failed. Try Update again?</source>
        <translation>Internet connection failed. Try Update again?</translation>
    </message>
    <message id="112">
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message id="135">
        <source>There is nothing to update (no widgets installed).</source>
        <translation>There is nothing to update (no widgets installed).</translation>
    </message>
    <message id="136">
        <source>Step 1</source>
        <translation>Step 1</translation>
    </message>
    <message id="137">
        <source>Select update</source>
        <translation>Select update</translation>
    </message>
    <message id="138">
        <source>Step 2</source>
        <translation>Step 2</translation>
    </message>
    <message id="139">
        <source>Download</source>
        <translation>Download</translation>
    </message>
    <message id="140">
        <source>Step 3</source>
        <translation>Step 3</translation>
    </message>
    <message id="141">
        <source>Install update</source>
        <translation>Install update</translation>
    </message>
    <message id="142">
        <source>Step 4</source>
        <translation>Step 4</translation>
    </message>
    <message id="143">
        <source>Done</source>
        <translation>Done</translation>
    </message>
    <message id="144">
        <source>Downloading files to update from the server...</source>
        <translation>Downloading files to update from the server...</translation>
    </message>
    <message id="146">
        <source>Installing update files...</source>
        <translation>Installing update files...</translation>
    </message>
    <message id="147">
        <source>[Update details]</source>
        <translation>[Update details]</translation>
    </message>
    <message id="148">
        <source>There is no item to update.</source>
        <translation>There is no item to update.</translation>
    </message>
    <message id="149">
        <source>Select more than one widget.</source>
        <translation>Select more than one widget.</translation>
    </message>
    <message id="150">
        <source>Widget update</source>
        <translation>Widget update</translation>
    </message>
    <message id="160">
        <source>The update file was not found on the server.</source>
        <translation>The update file was not found on the server.</translation>
    </message>
    <message id="161">
        <source>refused, the package is not safe to install: %s</source>
        <translation>refused, the package is not safe to install: %s</translation>
    </message>
    <message id="162">
        <source>completed when ZEL starts next</source>
        <translation>completed when ZEL starts next</translation>
    </message>
    <message id="163">
        <source>not installed: %s</source>
        <translation>not installed: %s</translation>
    </message>
    <message id="164">
        <source>Unpacking update files...</source>
        <translation>Unpacking update files...</translation>
    </message>
    <message id="165">
        <source>its file name cannot be used here</source>
        <translation>its file name cannot be used here</translation>
    </message>
    <message id="1017">
        <source>Do you want to cancel the update?</source>
        <translation>Do you want to cancel the update?</translation>
    </message>
</context>
</TS>
