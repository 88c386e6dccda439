<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ko_KR">
<context>
    <name>platformdemo</name>
    <message id="100">
        <source>ZEL Platform Demo</source>
        <translation>ZEL 플랫폼 데모</translation>
    </message>
    <message id="101">
        <source>* About this window</source>
        <translation>* 이 창에 대하여</translation>
    </message>
    <message id="102">
        <source>A skinned dialog with an image button and a drop shadow. Start the demo again: the second start hands over to this window.</source>
        <translation>이미지 단추와 그림자가 있는 스킨 대화 상자입니다. 데모를 다시 시작하면 두 번째 실행이 이 창으로 넘겨줍니다.</translation>
    </message>
    <message id="103">
        <source>Update</source>
        <translation>업데이트</translation>
    </message>
    <message id="104">
        <source>Shows a message box</source>
        <translation>메시지 상자를 표시합니다</translation>
    </message>
    <message id="105">
        <source>Hand-overs received: %1</source>
        <translation>받은 넘겨주기: %1</translation>
    </message>
    <message id="106">
        <source>Close</source>
        <translation>닫기</translation>
    </message>
    <message id="108">
        <source>Window handle: %1</source>
        <translation>창 핸들: %1</translation>
    </message>
    <message id="107">
        <source>The image button was pressed.</source>
        <translation>이미지 단추를 눌렀습니다.</translation>
    </message>
</context>
</TS>
