<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_US">
<context>
    <name>sample</name>
    <message id="1012">
        <source>Installed version: %s</source>
        <translation>Installed version: %s</translation>
    </message>
    <message id="1018">
        <source>The latest version is already installed.</source>
        <translation>The latest version is already installed.</translation>
    </message>
    <message id="1019">
        <source>Details</source>
        <translation>Details</translation>
    </message>
</context>
</TS>
