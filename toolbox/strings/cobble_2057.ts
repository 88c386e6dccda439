<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_GB">
<context>
    <name>cobble</name>
    <message id="101">
        <source>&amp;About ZEL Toolbox ...</source>
        <translation>&amp;About ZEL Toolbox</translation>
    </message>
    <message id="102">
        <source>Downloading %s...</source>
        <translation>Downloading %s...</translation>
    </message>
    <message id="104">
        <source>Cancel</source>
        <translation>Cancel</translation>
    </message>
    <message id="105">
        <source>Abnormal data.</source>
        <translation>Abnormal data.</translation>
    </message>
    <message id="106">
        <source>Connecting to the server failed.</source>
        <translation>Connecting to the server failed.</translation>
    </message>
    <message id="107">
        <source>Downloading the file failed.</source>
        <translation>Downloading the file failed.</translation>
    </message>
    <message id="108">
        <source>Removing %s...</source>
        <translation>Removing %s...</translation>
    </message>
    <message id="109">
        <source>Remove '%s'?</source>
        <translation>Remove '%s'?</translation>
    </message>
    <message id="110">
        <source>Toolbox</source>
        <translation>Toolbox</translation>
    </message>
    <message id="111">
        <source>The widget to install is not among the new widgets.</source>
        <translation>The widget to install is not among the new widgets.</translation>
    </message>
    <message id="112">
        <source>The widget to remove is not installed. Nothing was removed.</source>
        <translation>The widget to remove is not installed. Nothing was removed.</translation>
    </message>
    <message id="113">
        <source>'%s' is not the name of a widget's folder. Nothing was removed.</source>
        <translation>'%s' is not the name of a widget's folder. Nothing was removed.</translation>
    </message>
    <message id="114">
        <source>'%s' was not removed completely: %s</source>
        <translation>'%s' was not removed completely: %s</translation>
    </message>
    <message id="115">
        <source>The package of '%s' is not safe to install and was not installed: %s</source>
        <translation>The package of '%s' is not safe to install and was not installed: %s</translation>
    </message>
    <message id="116">
        <source>Unpacking %s...</source>
        <translation>Unpacking %s...</translation>
    </message>
    <message id="117">
        <source>'%s' could not be installed: %s</source>
        <translation>'%s' could not be installed: %s</translation>
    </message>
    <message id="118">
        <source>its file name cannot be used here</source>
        <translation>its file name cannot be used here</translation>
    </message>
    <message id="120">
        <source>About ZEL Toolbox</source>
        <translation>About ZEL Toolbox</translation>
    </message>
    <message id="121">
        <source>ZEL Toolbox Version 1.0</source>
        <translation>ZEL Toolbox Version 1.0</translation>
    </message>
    <message id="122">
        <source>Copyright (C) Orvane. All rights reserved.</source>
        <translation>Copyright (C) Orvane. All rights reserved.</translation>
    </message>
    <message id="123">
        <source>OK</source>
        <translation>OK</translation>
    </message>
</context>
</TS>
