<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_GB">
<context>
    <name>watchtower</name>
    <message id="102">
        <source>* About ZEL Application Update</source>
        <translation>* About ZEL Application Update</translation>
    </message>
    <message id="103">
        <source>Updating to the newest version of ZEL will provide enhanced functionality compared to the previous versions.</source>
        <translation>Updating to the newest version of ZEL will provide enhanced functionality compared to the previous versions.</translation>
    </message>
    <message id="104">
        <source>Application update is available.</source>
        <translation>Application update is available.</translation>
    </message>
    <message id="105">
        <source>ZEL needs to be shut down to continue the update. Do you want to close ZEL?</source>
        <translation>ZEL needs to be shut down to continue the update. Do you want to close ZEL?</translation>
    </message>
    <message id="106">
        <source>Internet connection is not available. Please try again.</source>
        <translation>Internet connection is not available. Please try again.</translation>
    </message>
    <message id="107">
        <source>There are no update details.</source>
        <translation>There are no update details.</translation>
    </message>
    <message id="108">
        <source>Device Update</source>
        <translation>Device Update</translation>
    </message>
    <message id="109">
        <source>ZEL Update</source>
        <translation>ZEL Update</translation>
    </message>
    <message id="110">
        <source>It updates a user's device software.</source>
        <translation>It updates a user's device software.</translation>
    </message>
    <message id="111">
        <source>No device has been selected.</source>
        <translation>No device has been selected.</translation>
    </message>
    <message id="112">
        <source>The update program could not be started (%s).</source>
        <translation>The update program could not be started (%s).</translation>
    </message>
    <message id="113">
        <source>ZEL could not be asked to close. Close ZEL yourself and start the update again.</source>
        <translation>ZEL could not be asked to close. Close ZEL yourself and start the update again.</translation>
    </message>
    <message id="114">
        <source>ZEL could not be asked to update the device. Make sure ZEL is running and try again.</source>
        <translation>ZEL could not be asked to update the device. Make sure ZEL is running and try again.</translation>
    </message>
    <message id="120">
        <source>About ZEL Update</source>
        <translation>About ZEL Update</translation>
    </message>
    <message id="121">
        <source>ZEL Version %s</source>
        <translation>ZEL Version %s</translation>
    </message>
    <message id="122">
        <source>Update Checker Version 1.0.0</source>
        <translation>Update Checker Version 1.0.0</translation>
    </message>
    <message id="123">
        <source>Copyright © Orvane. All rights reserved.</source>
        <translation>Copyright © Orvane. All rights reserved.</translation>
    </message>
    <message id="124">
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message id="1008">
        <source>* About ZEL Full Update</source>
        <translation>* About ZEL Full Update</translation>
    </message>
    <message id="1010">
        <source>Updating to the newest version of ZEL will provide enhanced functionality compared to the previous versions.</source>
        <translation>Updating to the newest version of ZEL will provide enhanced functionality compared to the previous versions.</translation>
    </message>
    <message id="1012">
        <source>Installed version: %s</source>
        <translation>Installed version: %s</translation>
    </message>
    <message id="1014">
        <source>Update version: %s</source>
        <translation>Update version: %s</translation>
    </message>
    <message id="1016">
        <source>Update</source>
        <translation>Update</translation>
    </message>
    <message id="1018">
        <source>The latest version is already installed.</source>
        <translation>The latest version is already installed.</translation>
    </message>
    <message id="1019">
        <source>Details</source>
        <translation>Details</translation>
    </message>
    <message id="1020">
        <source>Update</source>
        <translation>Update</translation>
    </message>
    <message id="1021">
        <source>Invalid XML</source>
        <translation>Invalid XML</translation>
    </message>
    <message id="1022">
        <source>Close</source>
        <translation>Close</translation>
    </message>
</context>
</TS>
