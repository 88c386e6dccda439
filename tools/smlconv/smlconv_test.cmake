# Drives smlconv as a user would: XML → WBXML → XML gives the same XML; stdin works; bad input
# gives exit status 1 and one line on standard error.
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
set(message [=[<?xml version="1.0" encoding="UTF-8"?><SyncML xmlns="SYNCML:SYNCML1.2"><SyncHdr><VerDTD>1.2</VerDTD><VerProto>SyncML/1.2</VerProto><SessionID>1</SessionID><MsgID>1</MsgID><Target><LocURI>http://127.0.0.1/Sync</LocURI></Target><Source><LocURI>IMEI:1</LocURI></Source><Meta><MaxMsgSize xmlns="syncml:metinf">10000</MaxMsgSize></Meta></SyncHdr><SyncBody><Alert><CmdID>1</CmdID><Data>200</Data><Item><Target><LocURI>./Email</LocURI></Target><Source><LocURI>Email</LocURI></Source><Meta><Anchor xmlns="syncml:metinf"><Last>1</Last><Next>2</Next></Anchor></Meta></Item></Alert><Final/></SyncBody></SyncML>]=])
file(WRITE ${WORK}/in.xml "${message}")

execute_process(COMMAND ${SMLCONV} --to-wbxml ${WORK}/in.xml
  OUTPUT_FILE ${WORK}/out.wbxml RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "--to-wbxml failed: ${rc}")
endif()
execute_process(COMMAND ${SMLCONV} --to-xml
  INPUT_FILE ${WORK}/out.wbxml OUTPUT_VARIABLE back RESULT_VARIABLE rc)
if(NOT rc EQUAL 0 OR NOT back STREQUAL message)
  message(FATAL_ERROR "round trip through stdin changed the message (${rc}):\n${back}")
endif()

set(devinf [=[<?xml version="1.0" encoding="UTF-8"?><DevInf xmlns="syncml:devinf"><VerDTD>1.2</VerDTD><DevID>PC</DevID><DevTyp>server</DevTyp><DataStore><SourceRef>Contacts</SourceRef><Rx-Pref><CTType>text/x-vcard</CTType><VerCT>2.1</VerCT></Rx-Pref><Tx-Pref><CTType>text/x-vcard</CTType><VerCT>2.1</VerCT></Tx-Pref><SyncCap><SyncType>1</SyncType></SyncCap></DataStore></DevInf>]=])
file(WRITE ${WORK}/devinf.xml "${devinf}")
execute_process(COMMAND ${SMLCONV} --devinf --to-wbxml ${WORK}/devinf.xml
  OUTPUT_FILE ${WORK}/devinf.wbxml RESULT_VARIABLE rc)
execute_process(COMMAND ${SMLCONV} --to-xml --devinf ${WORK}/devinf.wbxml
  OUTPUT_VARIABLE back RESULT_VARIABLE rc2)
if(NOT rc EQUAL 0 OR NOT rc2 EQUAL 0 OR NOT back STREQUAL devinf)
  message(FATAL_ERROR "DevInf round trip failed (${rc}, ${rc2}):\n${back}")
endif()

foreach(bad "<SyncML><SyncHdr>" "garbage")
  file(WRITE ${WORK}/bad.xml "${bad}")
  execute_process(COMMAND ${SMLCONV} --to-wbxml ${WORK}/bad.xml
    OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE rc)
  string(REGEX MATCHALL "\n" lines "${err}")
  list(LENGTH lines count)
  if(NOT rc EQUAL 1 OR NOT count EQUAL 1 OR NOT out STREQUAL "")
    message(FATAL_ERROR "bad input '${bad}': rc=${rc} stderr=${err} stdout=${out}")
  endif()
endforeach()

execute_process(COMMAND ${SMLCONV} --to-xml ${WORK}/missing.xml
  ERROR_VARIABLE err RESULT_VARIABLE rc)
if(NOT rc EQUAL 1)
  message(FATAL_ERROR "a missing file must fail: ${rc}")
endif()
execute_process(COMMAND ${SMLCONV} ERROR_VARIABLE err RESULT_VARIABLE rc)
if(NOT rc EQUAL 1)
  message(FATAL_ERROR "no mode must fail: ${rc}")
endif()
