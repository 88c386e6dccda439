<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_GB">
<context>
    <name>sample</name>
    <message id="1018">
        <source>The latest version is already installed.</source>
        <translation>Already updated to the latest version.</translation>
    </message>
</context>
</TS>
