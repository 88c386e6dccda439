<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ko_KR">
<context>
    <name>watchtower</name>
    <message id="102">
        <source>* About ZEL Application Update</source>
        <translation>* ZEL 애플리케이션 업데이트 정보</translation>
    </message>
    <message id="103">
        <source>Updating to the newest version of ZEL will provide enhanced functionality compared to the previous versions.</source>
        <translation>ZEL을 최신 버전으로 업데이트하면 이전 버전보다 향상된 기능을 사용할 수 있습니다.</translation>
    </message>
    <message id="104">
        <source>Application update is available.</source>
        <translation>앱 업데이트가 있습니다.</translation>
    </message>
    <message id="105">
        <source>ZEL needs to be shut down to continue the update. Do you want to close ZEL?</source>
        <translation>업데이트를 계속하려면 ZEL을 종료해야 합니다. ZEL을 종료하시겠습니까?</translation>
    </message>
    <message id="106">
        <source>Internet connection is not available. Please try again.</source>
        <translation>인터넷에 연결할 수 없습니다. 다시 시도해 주십시오.</translation>
    </message>
    <message id="107">
        <source>There are no update details.</source>
        <translation>업데이트 세부 정보가 없습니다.</translation>
    </message>
    <message id="108">
        <source>Device Update</source>
        <translation>기기 업데이트</translation>
    </message>
    <message id="109">
        <source>ZEL Update</source>
        <translation>ZEL 업데이트</translation>
    </message>
    <message id="110">
        <source>It updates a user's device software.</source>
        <translation>사용자 기기의 소프트웨어를 업데이트합니다.</translation>
    </message>
    <message id="111">
        <source>No device has been selected.</source>
        <translation>선택된 기기가 없습니다.</translation>
    </message>
    <message id="112">
        <source>The update program could not be started (%s).</source>
        <translation>업데이트 프로그램을 시작할 수 없습니다(%s).</translation>
    </message>
    <message id="113">
        <source>ZEL could not be asked to close. Close ZEL yourself and start the update again.</source>
        <translation>ZEL에 종료를 요청할 수 없습니다. ZEL을 직접 종료한 다음 업데이트를 다시 시작해 주십시오.</translation>
    </message>
    <message id="114">
        <source>ZEL could not be asked to update the device. Make sure ZEL is running and try again.</source>
        <translation>ZEL에 기기 업데이트를 요청할 수 없습니다. ZEL이 실행 중인지 확인한 다음 다시 시도해 주십시오.</translation>
    </message>
    <message id="120">
        <source>About ZEL Update</source>
        <translation>ZEL 업데이트 정보</translation>
    </message>
    <message id="121">
        <source>ZEL Version %s</source>
        <translation>ZEL 버전 %s</translation>
    </message>
    <message id="122">
        <source>Update Checker Version 1.0.0</source>
        <translation>업데이트 검사기 버전 1.0.0</translation>
    </message>
    <message id="123">
        <source>Copyright © Orvane. All rights reserved.</source>
        <translation>Copyright © Orvane. All rights reserved.</translation>
    </message>
    <message id="124">
        <source>OK</source>
        <translation>확인</translation>
    </message>
    <message id="1008">
        <source>* About ZEL Full Update</source>
        <translation>* ZEL 전체 업데이트 정보</translation>
    </message>
    <message id="1010">
        <source>Updating to the newest version of ZEL will provide enhanced functionality compared to the previous versions.</source>
        <translation>ZEL을 최신 버전으로 업데이트하면 이전 버전보다 향상된 기능을 사용할 수 있습니다.</translation>
    </message>
    <message id="1012">
        <source>Installed version: %s</source>
        <translation>설치된 버전: %s</translation>
    </message>
    <message id="1014">
        <source>Update version: %s</source>
        <translation>업데이트 버전: %s</translation>
    </message>
    <message id="1016">
        <source>Update</source>
        <translation>업데이트</translation>
    </message>
    <message id="1018">
        <source>The latest version is already installed.</source>
        <translation>최신 버전이 이미 설치되어 있습니다.</translation>
    </message>
    <message id="1019">
        <source>Details</source>
        <translation>자세히</translation>
    </message>
    <message id="1020">
        <source>Update</source>
        <translation>업데이트</translation>
    </message>
    <message id="1021">
        <source>Invalid XML</source>
        <translation>잘못된 XML</translation>
    </message>
    <message id="1022">
        <source>Close</source>
        <translation>닫기</translation>
    </message>
</context>
</TS>
