<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_US">
<context>
    <name>platformdemo</name>
    <message id="100">
        <source>ZEL Platform Demo</source>
        <translation>ZEL Platform Demo</translation>
    </message>
    <message id="101">
        <source>* About this window</source>
        <translation>* About this window</translation>
    </message>
    <message id="102">
        <source>A skinned dialog with an image button and a drop shadow. Start the demo again: the second start hands over to this window.</source>
        <translation>A skinned dialog with an image button and a drop shadow. Start the demo again: the second start hands over to this window.</translation>
    </message>
    <message id="103">
        <source>Update</source>
        <translation>Update</translation>
    </message>
    <message id="104">
        <source>Shows a message box</source>
        <translation>Shows a message box</translation>
    </message>
    <message id="105">
        <source>Hand-overs received: %1</source>
        <translation>Hand-overs received: %1</translation>
    </message>
    <message id="106">
        <source>Close</source>
        <translation>Close</translation>
    </message>
    <message id="107">
        <source>The image button was pressed.</source>
        <translation>The image button was pressed.</translation>
    </message>
    <message id="108">
        <source>Window handle: %1</source>
        <translation>Window handle: %1</translation>
    </message>
</context>
</TS>
