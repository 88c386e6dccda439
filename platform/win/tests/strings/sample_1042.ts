<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ko_KR">
<context>
    <name>sample</name>
    <message id="1012">
        <source>Installed version: %s</source>
        <translation>설치된 버전: %s</translation>
    </message>
    <message id="1019">
        <source>Details</source>
        <translation type="unfinished"></translation>
    </message>
</context>
</TS>
