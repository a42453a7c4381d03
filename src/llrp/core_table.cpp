// The core LLRP 1.0.1 type table: every message and parameter with its type
// number, fields in wire order (width, enumeration, print format) and allowed
// sub-parameters with their counts. Line grammar:
//   message NAME NUMBER [response NAME]
//   parameter NAME NUMBER tv|tlv
//     field NAME KIND [{Name=value, ...}] [format=Hex|UTF8|Datetime]
//     reserved BITS
//     param NAME COUNT [choice MEMBER|MEMBER...]     COUNT: 1, 0-1, 0-N, 1-N
#include "llrp/core_table.h"

namespace llrp::detail {

// Supplies the LLRP type definitions as one block of constant text and does no parsing itself.
// Each unindented line opens a message or parameter, and the indented lines under it describe that
// entry's contents until the next one opens. Entries refer to each other by name, through response
// and param, and often to one defined further down, so names can be resolved only once the whole
// text has been read. A param line with choice names a slot, not a type: Timestamp has no entry of
// its own and is filled by UTCTimestamp or Uptime.
std::string_view coreTypeTable() {
  // Field order is wire order, so moving a line changes the encoding. Fields narrower than a byte
  // are padded with reserved bits to a whole byte: ten u1 flags in TagReportContentSelector plus
  // reserved 6 make 16 bits. Parameters marked tv have numbers below 128 and tlv ones start at
  // 128, as the TV header has seven bits for the type. A bytesToEnd field takes what is left, so
  // it comes last. ParameterError may contain itself, so nesting has no limit in the table. The
  // status code list stands in three entries, LLRPStatus, FieldError and ParameterError; change
  // them together.
  static constexpr std::string_view kTable = R"llrp(
message GET_READER_CAPABILITIES 1 response GET_READER_CAPABILITIES_RESPONSE
  field RequestedData u8 {All=0, General_Device_Capabilities=1, LLRP_Capabilities=2, Regulatory_Capabilities=3, LLRP_Air_Protocol_Capabilities=4}
  param Custom 0-N

message GET_READER_CONFIG 2 response GET_READER_CONFIG_RESPONSE
  field AntennaID u16
  field RequestedData u8 {All=0, Identification=1, AntennaProperties=2, AntennaConfiguration=3, ROReportSpec=4, ReaderEventNotificationSpec=5, AccessReportSpec=6, LLRPConfigurationStateValue=7, KeepaliveSpec=8, GPIPortCurrentState=9, GPOWriteData=10, EventsAndReports=11}
  field GPIPortNum u16
  field GPOPortNum u16
  param Custom 0-N

message SET_READER_CONFIG 3 response SET_READER_CONFIG_RESPONSE
  field ResetToFactoryDefault u1
  reserved 7
  param ReaderEventNotificationSpec 0-1
  param AntennaProperties 0-N
  param AntennaConfiguration 0-N
  param ROReportSpec 0-1
  param AccessReportSpec 0-1
  param KeepaliveSpec 0-1
  param GPOWriteData 0-N
  param GPIPortCurrentState 0-N
  param EventsAndReports 0-1
  param Custom 0-N

message CLOSE_CONNECTION_RESPONSE 4
  param LLRPStatus 1

message GET_READER_CAPABILITIES_RESPONSE 11
  param LLRPStatus 1
  param GeneralDeviceCapabilities 0-1
  param LLRPCapabilities 0-1
  param RegulatoryCapabilities 0-1
  param AirProtocolLLRPCapabilities 0-1 choice C1G2LLRPCapabilities
  param Custom 0-N

message GET_READER_CONFIG_RESPONSE 12
  param LLRPStatus 1
  param Identification 0-1
  param AntennaProperties 0-N
  param AntennaConfiguration 0-N
  param ReaderEventNotificationSpec 0-1
  param ROReportSpec 0-1
  param AccessReportSpec 0-1
  param LLRPConfigurationStateValue 0-1
  param KeepaliveSpec 0-1
  param GPIPortCurrentState 0-N
  param GPOWriteData 0-N
  param EventsAndReports 0-1
  param Custom 0-N

message SET_READER_CONFIG_RESPONSE 13
  param LLRPStatus 1

message CLOSE_CONNECTION 14 response CLOSE_CONNECTION_RESPONSE

message ADD_ROSPEC 20 response ADD_ROSPEC_RESPONSE
  param ROSpec 1

message DELETE_ROSPEC 21 response DELETE_ROSPEC_RESPONSE
  field ROSpecID u32

message START_ROSPEC 22 response START_ROSPEC_RESPONSE
  field ROSpecID u32

message STOP_ROSPEC 23 response STOP_ROSPEC_RESPONSE
  field ROSpecID u32

message ENABLE_ROSPEC 24 response ENABLE_ROSPEC_RESPONSE
  field ROSpecID u32

message DISABLE_ROSPEC 25 response DISABLE_ROSPEC_RESPONSE
  field ROSpecID u32

message GET_ROSPECS 26 response GET_ROSPECS_RESPONSE

message ADD_ROSPEC_RESPONSE 30
  param LLRPStatus 1

message DELETE_ROSPEC_RESPONSE 31
  param LLRPStatus 1

message START_ROSPEC_RESPONSE 32
  param LLRPStatus 1

message STOP_ROSPEC_RESPONSE 33
  param LLRPStatus 1

message ENABLE_ROSPEC_RESPONSE 34
  param LLRPStatus 1

message DISABLE_ROSPEC_RESPONSE 35
  param LLRPStatus 1

message GET_ROSPECS_RESPONSE 36
  param LLRPStatus 1
  param ROSpec 0-N

message ADD_ACCESSSPEC 40 response ADD_ACCESSSPEC_RESPONSE
  param AccessSpec 1

message DELETE_ACCESSSPEC 41 response DELETE_ACCESSSPEC_RESPONSE
  field AccessSpecID u32

message ENABLE_ACCESSSPEC 42 response ENABLE_ACCESSSPEC_RESPONSE
  field AccessSpecID u32

message DISABLE_ACCESSSPEC 43 response DISABLE_ACCESSSPEC_RESPONSE
  field AccessSpecID u32

message GET_ACCESSSPECS 44 response GET_ACCESSSPECS_RESPONSE

message ADD_ACCESSSPEC_RESPONSE 50
  param LLRPStatus 1

message DELETE_ACCESSSPEC_RESPONSE 51
  param LLRPStatus 1

message ENABLE_ACCESSSPEC_RESPONSE 52
  param LLRPStatus 1

message DISABLE_ACCESSSPEC_RESPONSE 53
  param LLRPStatus 1

message GET_ACCESSSPECS_RESPONSE 54
  param LLRPStatus 1
  param AccessSpec 0-N

message GET_REPORT 60

message RO_ACCESS_REPORT 61
  param TagReportData 0-N
  param RFSurveyReportData 0-N
  param Custom 0-N

message KEEPALIVE 62

message READER_EVENT_NOTIFICATION 63
  param ReaderEventNotificationData 1

message ENABLE_EVENTS_AND_REPORTS 64

message KEEPALIVE_ACK 72

message ERROR_MESSAGE 100
  param LLRPStatus 1

message CUSTOM_MESSAGE 1023
  field VendorIdentifier u32
  field MessageSubtype u8
  field Data bytesToEnd format=Hex

parameter AntennaID 1 tv
  field AntennaID u16

parameter FirstSeenTimestampUTC 2 tv
  field Microseconds u64 format=Datetime

parameter FirstSeenTimestampUptime 3 tv
  field Microseconds u64

parameter LastSeenTimestampUTC 4 tv
  field Microseconds u64 format=Datetime

parameter LastSeenTimestampUptime 5 tv
  field Microseconds u64

parameter PeakRSSI 6 tv
  field PeakRSSI s8

parameter ChannelIndex 7 tv
  field ChannelIndex u16

parameter TagSeenCount 8 tv
  field TagCount u16

parameter ROSpecID 9 tv
  field ROSpecID u32

parameter InventoryParameterSpecID 10 tv
  field InventoryParameterSpecID u16

parameter C1G2_CRC 11 tv
  field CRC u16

parameter C1G2_PC 12 tv
  field PC_Bits u16

parameter EPC_96 13 tv
  field EPC u96 format=Hex

parameter SpecIndex 14 tv
  field SpecIndex u16

parameter AccessSpecID 16 tv
  field AccessSpecID u32

parameter OpSpecID 17 tv
  field OpSpecID u16

parameter C1G2SingulationDetails 18 tv
  field NumCollisionSlots u16
  field NumEmptySlots u16

parameter UTCTimestamp 128 tlv
  field Microseconds u64 format=Datetime

parameter Uptime 129 tlv
  field Microseconds u64

parameter GeneralDeviceCapabilities 137 tlv
  field MaxNumberOfAntennaSupported u16
  field CanSetAntennaProperties u1
  field HasUTCClockCapability u1
  reserved 14
  field DeviceManufacturerName u32
  field ModelName u32
  field ReaderFirmwareVersion utf8v format=UTF8
  param ReceiveSensitivityTableEntry 1-N
  param PerAntennaReceiveSensitivityRange 0-N
  param GPIOCapabilities 1
  param PerAntennaAirProtocol 1-N

parameter ReceiveSensitivityTableEntry 139 tlv
  field Index u16
  field ReceiveSensitivityValue s16

parameter PerAntennaAirProtocol 140 tlv
  field AntennaID u16
  field ProtocolID u8v {Unspecified=0, EPCGlobalClass1Gen2=1}

parameter GPIOCapabilities 141 tlv
  field NumGPIs u16
  field NumGPOs u16

parameter LLRPCapabilities 142 tlv
  field CanDoRFSurvey u1
  field CanReportBufferFillWarning u1
  field SupportsClientRequestOpSpec u1
  field CanDoTagInventoryStateAwareSingulation u1
  field SupportsEventAndReportHolding u1
  reserved 3
  field MaxNumPriorityLevelsSupported u8
  field ClientRequestOpSpecTimeout u16
  field MaxNumROSpecs u32
  field MaxNumSpecsPerROSpec u32
  field MaxNumInventoryParameterSpecsPerAISpec u32
  field MaxNumAccessSpecs u32
  field MaxNumOpSpecsPerAccessSpec u32

parameter RegulatoryCapabilities 143 tlv
  field CountryCode u16
  field CommunicationsStandard u16 {Unspecified=0, US_FCC_Part_15=1, ETSI_302_208=2, ETSI_300_220=3, Australia_LIPD_1W=4, Australia_LIPD_4W=5, Japan_ARIB_STD_T89=6, Hong_Kong_OFTA_1049=7, Taiwan_DGT_LP0002=8, Korea_MIC_Article_5_2=9}
  param UHFBandCapabilities 0-1
  param Custom 0-N

parameter UHFBandCapabilities 144 tlv
  param TransmitPowerLevelTableEntry 1-N
  param FrequencyInformation 1
  param AirProtocolUHFRFModeTable 1-N choice C1G2UHFRFModeTable

parameter TransmitPowerLevelTableEntry 145 tlv
  field Index u16
  field TransmitPowerValue s16

parameter FrequencyInformation 146 tlv
  field Hopping u1
  reserved 7
  param FrequencyHopTable 0-N
  param FixedFrequencyTable 0-1

parameter FrequencyHopTable 147 tlv
  field HopTableID u8
  reserved 8
  field Frequency u32v

parameter FixedFrequencyTable 148 tlv
  field Frequency u32v

parameter PerAntennaReceiveSensitivityRange 149 tlv
  field AntennaID u16
  field ReceiveSensitivityIndexMin u16
  field ReceiveSensitivityIndexMax u16

parameter ROSpec 177 tlv
  field ROSpecID u32
  field Priority u8
  field CurrentState u8 {Disabled=0, Inactive=1, Active=2}
  param ROBoundarySpec 1
  param SpecParameter 1-N choice AISpec|RFSurveySpec|Custom
  param ROReportSpec 0-1

parameter ROBoundarySpec 178 tlv
  param ROSpecStartTrigger 1
  param ROSpecStopTrigger 1

parameter ROSpecStartTrigger 179 tlv
  field ROSpecStartTriggerType u8 {Null=0, Immediate=1, Periodic=2, GPI=3}
  param PeriodicTriggerValue 0-1
  param GPITriggerValue 0-1

parameter PeriodicTriggerValue 180 tlv
  field Offset u32
  field Period u32
  param UTCTimestamp 0-1

parameter GPITriggerValue 181 tlv
  field GPIPortNum u16
  field GPIEvent u1
  reserved 7
  field Timeout u32

parameter ROSpecStopTrigger 182 tlv
  field ROSpecStopTriggerType u8 {Null=0, Duration=1, GPI_With_Timeout=2}
  field DurationTriggerValue u32
  param GPITriggerValue 0-1

parameter AISpec 183 tlv
  field AntennaIDs u16v
  param AISpecStopTrigger 1
  param InventoryParameterSpec 1-N
  param Custom 0-N

parameter AISpecStopTrigger 184 tlv
  field AISpecStopTriggerType u8 {Null=0, Duration=1, GPI_With_Timeout=2, Tag_Observation=3}
  field DurationTrigger u32
  param GPITriggerValue 0-1
  param TagObservationTrigger 0-1

parameter TagObservationTrigger 185 tlv
  field TriggerType u8 {Upon_Seeing_N_Tags_Or_Timeout=0, Upon_Seeing_No_More_New_Tags_For_Tms_Or_Timeout=1, N_Attempts_To_See_All_Tags_In_FOV_Or_Timeout=2}
  reserved 8
  field NumberOfTags u16
  field NumberOfAttempts u16
  field T u16
  field Timeout u32

parameter InventoryParameterSpec 186 tlv
  field InventoryParameterSpecID u16
  field ProtocolID u8 {Unspecified=0, EPCGlobalClass1Gen2=1}
  param AntennaConfiguration 0-N
  param Custom 0-N

parameter RFSurveySpec 187 tlv
  field AntennaID u16
  field StartFrequency u32
  field EndFrequency u32
  param RFSurveySpecStopTrigger 1
  param Custom 0-N

parameter RFSurveySpecStopTrigger 188 tlv
  field StopTriggerType u8 {Null=0, Duration=1, N_Iterations_Through_Frequency_Range=2}
  field DurationPeriod u32
  field N u32

parameter AccessSpec 207 tlv
  field AccessSpecID u32
  field AntennaID u16
  field ProtocolID u8 {Unspecified=0, EPCGlobalClass1Gen2=1}
  field CurrentState u1 {Disabled=0, Active=1}
  reserved 7
  field ROSpecID u32
  param AccessSpecStopTrigger 1
  param AccessCommand 1
  param AccessReportSpec 0-1
  param Custom 0-N

parameter AccessSpecStopTrigger 208 tlv
  field AccessSpecStopTrigger u8 {Null=0, Operation_Count=1}
  field OperationCountValue u16

parameter AccessCommand 209 tlv
  param AirProtocolTagSpec 1 choice C1G2TagSpec
  param AccessCommandOpSpec 1-N choice C1G2Read|C1G2Write|C1G2Kill|C1G2Lock|C1G2BlockErase|C1G2BlockWrite|Custom
  param Custom 0-N

parameter LLRPConfigurationStateValue 217 tlv
  field LLRPConfigurationStateValue u32

parameter Identification 218 tlv
  field IDType u8 {MAC_Address=0, EPC=1}
  field ReaderID u8v format=Hex

parameter GPOWriteData 219 tlv
  field GPOPortNumber u16
  field GPOData u1
  reserved 7

parameter KeepaliveSpec 220 tlv
  field KeepaliveTriggerType u8 {Null=0, Periodic=1}
  field PeriodicTriggerValue u32

parameter AntennaProperties 221 tlv
  field AntennaConnected u1
  reserved 7
  field AntennaID u16
  field AntennaGain s16

parameter AntennaConfiguration 222 tlv
  field AntennaID u16
  param RFReceiver 0-1
  param RFTransmitter 0-1
  param AirProtocolInventoryCommandSettings 0-N choice C1G2InventoryCommand

parameter RFReceiver 223 tlv
  field ReceiverSensitivity u16

parameter RFTransmitter 224 tlv
  field HopTableID u16
  field ChannelIndex u16
  field TransmitPower u16

parameter GPIPortCurrentState 225 tlv
  field GPIPortNum u16
  field Config u1
  reserved 7
  field State u8 {Low=0, High=1, Unknown=2}

parameter EventsAndReports 226 tlv
  field HoldEventsAndReportsUponReconnect u1
  reserved 7

parameter ROReportSpec 237 tlv
  field ROReportTrigger u8 {None=0, Upon_N_Tags_Or_End_Of_AISpec=1, Upon_N_Tags_Or_End_Of_ROSpec=2}
  field N u16
  param TagReportContentSelector 1
  param Custom 0-N

parameter TagReportContentSelector 238 tlv
  field EnableROSpecID u1
  field EnableSpecIndex u1
  field EnableInventoryParameterSpecID u1
  field EnableAntennaID u1
  field EnableChannelIndex u1
  field EnablePeakRSSI u1
  field EnableFirstSeenTimestamp u1
  field EnableLastSeenTimestamp u1
  field EnableTagSeenCount u1
  field EnableAccessSpecID u1
  reserved 6
  param AirProtocolEPCMemorySelector 0-N choice C1G2EPCMemorySelector

parameter AccessReportSpec 239 tlv
  field AccessReportTrigger u8 {Whenever_ROReport_Is_Generated=0, End_Of_AccessSpec=1}

parameter TagReportData 240 tlv
  param EPCParameter 1 choice EPCData|EPC_96
  param ROSpecID 0-1
  param SpecIndex 0-1
  param InventoryParameterSpecID 0-1
  param AntennaID 0-1
  param PeakRSSI 0-1
  param ChannelIndex 0-1
  param FirstSeenTimestampUTC 0-1
  param FirstSeenTimestampUptime 0-1
  param LastSeenTimestampUTC 0-1
  param LastSeenTimestampUptime 0-1
  param TagSeenCount 0-1
  param AirProtocolTagData 0-N choice C1G2_PC|C1G2_CRC
  param AccessSpecID 0-1
  param AccessCommandOpSpecResult 0-N choice C1G2ReadOpSpecResult|C1G2WriteOpSpecResult|C1G2KillOpSpecResult|C1G2LockOpSpecResult|C1G2BlockEraseOpSpecResult|C1G2BlockWriteOpSpecResult|Custom
  param Custom 0-N

parameter EPCData 241 tlv
  field EPC u1v format=Hex

parameter RFSurveyReportData 242 tlv
  param ROSpecID 0-1
  param SpecIndex 0-1
  param FrequencyRSSILevelEntry 1-N
  param Custom 0-N

parameter FrequencyRSSILevelEntry 243 tlv
  field Frequency u32
  field Bandwidth u32
  field AverageRSSI s8
  field PeakRSSI s8
  param Timestamp 1 choice UTCTimestamp|Uptime

parameter ReaderEventNotificationSpec 244 tlv
  param EventNotificationState 1-N

parameter EventNotificationState 245 tlv
  field EventType u16 {Upon_Hopping_To_Next_Channel=0, GPI_Event=1, ROSpec_Event=2, Report_Buffer_Fill_Warning=3, Reader_Exception_Event=4, RFSurvey_Event=5, AISpec_Event=6, AISpec_Event_With_Details=7, Antenna_Event=8}
  field NotificationState u1
  reserved 7

parameter ReaderEventNotificationData 246 tlv
  param Timestamp 1 choice UTCTimestamp|Uptime
  param HoppingEvent 0-1
  param GPIEvent 0-1
  param ROSpecEvent 0-1
  param ReportBufferLevelWarningEvent 0-1
  param ReportBufferOverflowErrorEvent 0-1
  param ReaderExceptionEvent 0-1
  param RFSurveyEvent 0-1
  param AISpecEvent 0-1
  param AntennaEvent 0-1
  param ConnectionAttemptEvent 0-1
  param ConnectionCloseEvent 0-1
  param Custom 0-N

parameter HoppingEvent 247 tlv
  field HopTableID u16
  field NextChannelIndex u16

parameter GPIEvent 248 tlv
  field GPIPortNumber u16
  field GPIEvent u1
  reserved 7

parameter ROSpecEvent 249 tlv
  field EventType u8 {Start_Of_ROSpec=0, End_Of_ROSpec=1, Preemption_Of_ROSpec=2}
  field ROSpecID u32
  field PreemptingROSpecID u32

parameter ReportBufferLevelWarningEvent 250 tlv
  field ReportBufferPercentageFull u8

parameter ReportBufferOverflowErrorEvent 251 tlv

parameter ReaderExceptionEvent 252 tlv
  field Message utf8v format=UTF8
  param ROSpecID 0-1
  param SpecIndex 0-1
  param InventoryParameterSpecID 0-1
  param AntennaID 0-1
  param AccessSpecID 0-1
  param OpSpecID 0-1
  param Custom 0-N

parameter RFSurveyEvent 253 tlv
  field EventType u8 {Start_Of_RFSurvey=0, End_Of_RFSurvey=1}
  field ROSpecID u32
  field SpecIndex u16

parameter AISpecEvent 254 tlv
  field EventType u8 {End_Of_AISpec=0}
  field ROSpecID u32
  field SpecIndex u16
  param AirProtocolSingulationDetails 0-1 choice C1G2SingulationDetails

parameter AntennaEvent 255 tlv
  field EventType u8 {Antenna_Disconnected=0, Antenna_Connected=1}
  field AntennaID u16

parameter ConnectionAttemptEvent 256 tlv
  field Status u16 {Success=0, Failed_A_Reader_Initiated_Connection_Already_Exists=1, Failed_A_Client_Initiated_Connection_Already_Exists=2, Failed_Reason_Other_Than_A_Connection_Already_Exists=3, Another_Connection_Attempted=4}

parameter ConnectionCloseEvent 257 tlv

parameter LLRPStatus 287 tlv
  field StatusCode u16 {M_Success=0, M_ParameterError=100, M_FieldError=101, M_UnexpectedParameter=102, M_MissingParameter=103, M_DuplicateParameter=104, M_OverflowParameter=105, M_OverflowField=106, M_UnknownParameter=107, M_UnknownField=108, M_UnsupportedMessage=109, M_UnsupportedVersion=110, M_UnsupportedParameter=111, P_ParameterError=200, P_FieldError=201, P_UnexpectedParameter=202, P_MissingParameter=203, P_DuplicateParameter=204, P_OverflowParameter=205, P_OverflowField=206, P_UnknownParameter=207, P_UnknownField=208, P_UnsupportedParameter=209, A_Invalid=300, A_OutOfRange=301, R_DeviceError=401}
  field ErrorDescription utf8v format=UTF8
  param FieldError 0-1
  param ParameterError 0-1

parameter FieldError 288 tlv
  field FieldNum u16
  field ErrorCode u16 {M_Success=0, M_ParameterError=100, M_FieldError=101, M_UnexpectedParameter=102, M_MissingParameter=103, M_DuplicateParameter=104, M_OverflowParameter=105, M_OverflowField=106, M_UnknownParameter=107, M_UnknownField=108, M_UnsupportedMessage=109, M_UnsupportedVersion=110, M_UnsupportedParameter=111, P_ParameterError=200, P_FieldError=201, P_UnexpectedParameter=202, P_MissingParameter=203, P_DuplicateParameter=204, P_OverflowParameter=205, P_OverflowField=206, P_UnknownParameter=207, P_UnknownField=208, P_UnsupportedParameter=209, A_Invalid=300, A_OutOfRange=301, R_DeviceError=401}

parameter ParameterError 289 tlv
  field ParameterType u16
  field ErrorCode u16 {M_Success=0, M_ParameterError=100, M_FieldError=101, M_UnexpectedParameter=102, M_MissingParameter=103, M_DuplicateParameter=104, M_OverflowParameter=105, M_OverflowField=106, M_UnknownParameter=107, M_UnknownField=108, M_UnsupportedMessage=109, M_UnsupportedVersion=110, M_UnsupportedParameter=111, P_ParameterError=200, P_FieldError=201, P_UnexpectedParameter=202, P_MissingParameter=203, P_DuplicateParameter=204, P_OverflowParameter=205, P_OverflowField=206, P_UnknownParameter=207, P_UnknownField=208, P_UnsupportedParameter=209, A_Invalid=300, A_OutOfRange=301, R_DeviceError=401}
  param FieldError 0-1
  param ParameterError 0-1

parameter C1G2LLRPCapabilities 327 tlv
  field CanSupportBlockErase u1
  field CanSupportBlockWrite u1
  reserved 6
  field MaxNumSelectFiltersPerQuery u16

parameter C1G2UHFRFModeTable 328 tlv
  param C1G2UHFRFModeTableEntry 1-N

parameter C1G2UHFRFModeTableEntry 329 tlv
  field ModeIdentifier u32
  field DRValue u1 {DRV_8=0, DRV_64_3=1}
  field EPCHAGTCConformance u1
  reserved 6
  field MValue u8 {MV_FM0=0, MV_2=1, MV_4=2, MV_8=3}
  field ForwardLinkModulation u8 {PR_ASK=0, SSB_ASK=1, DSB_ASK=2}
  field SpectralMaskIndicator u8 {Unknown=0, SI=1, MI=2, DI=3}
  field BDRValue u32
  field PIEValue u32
  field MinTariValue u32
  field MaxTariValue u32
  field StepTariValue u32

parameter C1G2InventoryCommand 330 tlv
  field TagInventoryStateAware u1
  reserved 7
  param C1G2Filter 0-N
  param C1G2RFControl 0-1
  param C1G2SingulationControl 0-1
  param Custom 0-N

parameter C1G2Filter 331 tlv
  field T u2 {Unspecified=0, Do_Not_Truncate=1, Truncate=2}
  reserved 6
  param C1G2TagInventoryMask 1
  param C1G2TagInventoryStateAwareFilterAction 0-1
  param C1G2TagInventoryStateUnawareFilterAction 0-1

parameter C1G2TagInventoryMask 332 tlv
  field MB u2
  reserved 6
  field Pointer u16
  field TagMask u1v format=Hex

parameter C1G2TagInventoryStateAwareFilterAction 333 tlv
  field Target u8 {SL=0, Inventoried_State_For_Session_S0=1, Inventoried_State_For_Session_S1=2, Inventoried_State_For_Session_S2=3, Inventoried_State_For_Session_S3=4}
  field Action u8 {AssertSLOrA_DeassertSLOrB=0, AssertSLOrA_Noop=1, Noop_DeassertSLOrB=2, NegateSLOrABBA_Noop=3, DeassertSLOrB_AssertSLOrA=4, DeassertSLOrB_Noop=5, Noop_AssertSLOrA=6, Noop_NegateSLOrABBA=7}

parameter C1G2TagInventoryStateUnawareFilterAction 334 tlv
  field Action u8 {Select_Unselect=0, Select_DoNothing=1, DoNothing_Unselect=2, Unselect_DoNothing=3, Unselect_Select=4, DoNothing_Select=5}

parameter C1G2RFControl 335 tlv
  field ModeIndex u16
  field Tari u16

parameter C1G2SingulationControl 336 tlv
  field Session u2
  reserved 6
  field TagPopulation u16
  field TagTransitTime u32
  param C1G2TagInventoryStateAwareSingulationAction 0-1

parameter C1G2TagInventoryStateAwareSingulationAction 337 tlv
  field I u1 {State_A=0, State_B=1}
  field S u1 {SL=0, Not_SL=1}
  reserved 6

parameter C1G2TagSpec 338 tlv
  param C1G2TargetTag 1-N

parameter C1G2TargetTag 339 tlv
  field MB u2
  field Match u1
  reserved 5
  field Pointer u16
  field TagMask u1v format=Hex
  field TagData u1v format=Hex

parameter C1G2Read 341 tlv
  field OpSpecID u16
  field AccessPassword u32
  field MB u2
  reserved 6
  field WordPointer u16
  field WordCount u16

parameter C1G2Write 342 tlv
  field OpSpecID u16
  field AccessPassword u32
  field MB u2
  reserved 6
  field WordPointer u16
  field WriteData u16v format=Hex

parameter C1G2Kill 343 tlv
  field OpSpecID u16
  field KillPassword u32

parameter C1G2Lock 344 tlv
  field OpSpecID u16
  field AccessPassword u32
  param C1G2LockPayload 1-N

parameter C1G2LockPayload 345 tlv
  field Privilege u8 {Read_Write=0, Perma_Lock=1, Perma_Unlock=2, Unlock=3}
  field DataField u8 {Kill_Password=0, Access_Password=1, EPC_Memory=2, TID_Memory=3, User_Memory=4}

parameter C1G2BlockErase 346 tlv
  field OpSpecID u16
  field AccessPassword u32
  field MB u2
  reserved 6
  field WordPointer u16
  field WordCount u16

parameter C1G2BlockWrite 347 tlv
  field OpSpecID u16
  field AccessPassword u32
  field MB u2
  reserved 6
  field WordPointer u16
  field WriteData u16v format=Hex

parameter C1G2EPCMemorySelector 348 tlv
  field EnableCRC u1
  field EnablePCBits u1
  reserved 6

parameter C1G2ReadOpSpecResult 349 tlv
  field Result u8 {Success=0, Nonspecific_Tag_Error=1, No_Response_From_Tag=2, Nonspecific_Reader_Error=3}
  field OpSpecID u16
  field ReadData u16v format=Hex

parameter C1G2WriteOpSpecResult 350 tlv
  field Result u8 {Success=0, Tag_Memory_Overrun_Error=1, Tag_Memory_Locked_Error=2, Insufficient_Power=3, Nonspecific_Tag_Error=4, No_Response_From_Tag=5, Nonspecific_Reader_Error=6}
  field OpSpecID u16
  field NumWordsWritten u16

parameter C1G2KillOpSpecResult 351 tlv
  field Result u8 {Success=0, Zero_Kill_Password_Error=1, Insufficient_Power=2, Nonspecific_Tag_Error=3, No_Response_From_Tag=4, Nonspecific_Reader_Error=5}
  field OpSpecID u16

parameter C1G2LockOpSpecResult 352 tlv
  field Result u8 {Success=0, Insufficient_Power=1, Nonspecific_Tag_Error=2, No_Response_From_Tag=3, Nonspecific_Reader_Error=4}
  field OpSpecID u16

parameter C1G2BlockEraseOpSpecResult 353 tlv
  field Result u8 {Success=0, Tag_Memory_Overrun_Error=1, Tag_Memory_Locked_Error=2, Insufficient_Power=3, Nonspecific_Tag_Error=4, No_Response_From_Tag=5, Nonspecific_Reader_Error=6}
  field OpSpecID u16

parameter C1G2BlockWriteOpSpecResult 354 tlv
  field Result u8 {Success=0, Tag_Memory_Overrun_Error=1, Tag_Memory_Locked_Error=2, Insufficient_Power=3, Nonspecific_Tag_Error=4, No_Response_From_Tag=5, Nonspecific_Reader_Error=6}
  field OpSpecID u16
  field NumWordsWritten u16

parameter Custom 1023 tlv
  field VendorIdentifier u32
  field ParameterSubtype u32
  field Data bytesToEnd format=Hex

)llrp";
  // The view points into a string literal with static storage, so it and any piece cut from it
  // stay valid until the process ends, and nothing is copied. The text begins with a line break
  // and has blank lines between entries, which a reader of it has to skip.
  return kTable;
}

}  // namespace llrp::detail
