// Every section, key, default and reading limit of Veltrane.ini in one place,
// with the helpers for the numbered keys, the one-digit "MatchDigit" values
// and the [SerialPorts] map from COM port names to Linux devices.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace settings {

// [ConnectionConfig]: read when the connection dialog is built, written when it goes.
inline constexpr std::string_view kConnectionConfig = "ConnectionConfig";
inline constexpr std::string_view kConnectionType = "ConnectionType";  // 1 = LAN (TCP), else serial
inline constexpr int kConnectionTypeDefault = 1;
inline constexpr int kConnectionTypeTcp = 1;
inline constexpr int kConnectionTypeSerial = 2;
inline constexpr std::string_view kIpAddr = "IPAddr";
inline constexpr std::string_view kIpAddrDefault = "192.168.0.2";
inline constexpr size_t kIpAddrMaxChars = 259;
inline constexpr std::string_view kComPort = "ComPort";  // 1 for "COM1" up to 30 for "COM30"
inline constexpr int kComPortDefault = 1;
inline constexpr std::string_view kBaudrate = "Baudrate";  // written, never read

// [AntennaConfig]
inline constexpr std::string_view kAntennaConfig = "AntennaConfig";
inline constexpr std::string_view kSession = "Session";  // C1G2 singulation session, never written
inline constexpr int kSessionDefault = 2;
inline constexpr std::string_view kTagPopulation = "TagPopulation";  // never written
inline constexpr int kTagPopulationDefault = 32;
inline constexpr std::string_view kChannelIndex = "ChannelIndex";  // 1 to 4
inline constexpr int kChannelIndexDefault = 1;
inline constexpr int kTransmitPowerDefault = 81;  // index 81 is 30 dBm
inline constexpr int kUseAntennaDefault = 1;
inline constexpr std::string_view kOutPutMode = "OutPutMode";  // 1 = "1W", 2 = "250mW"
inline constexpr int kOutPutModeDefault = 1;
inline constexpr int kAntennaCount = 4;

// [ROReportSpec]
inline constexpr std::string_view kROReportSpec = "ROReportSpec";
inline constexpr std::string_view kReportN = "N";  // never written
inline constexpr int kReportNDefault = 0;

// [Keepalive]: how often the connected window asks the reader for a
// keepalive; silence for three periods is a lost reader. 0 asks for none.
inline constexpr std::string_view kKeepalive = "Keepalive";
inline constexpr std::string_view kKeepalivePeriodMs = "PeriodMs";  // never written
inline constexpr int kKeepalivePeriodMsDefault = 5000;

// [StoreManagement]
inline constexpr std::string_view kStoreManagement = "StoreManagement";
inline constexpr std::string_view kProductNameDefault = "";
inline constexpr size_t kProductNameMaxChars = 32;
inline constexpr int kProductRuleCount = 10;
inline constexpr uint8_t kNoMatchDigit = 0xFF;  // a rule without a digit

// [SerialPorts]: COMn=DEVICE maps a port name of the connection dialog to a
// Linux device path (a USB adapter, a pseudo-terminal).
inline constexpr std::string_view kSerialPorts = "SerialPorts";
inline constexpr size_t kSerialDeviceMaxChars = 4095;

// "TransmitPower1" to "TransmitPower4", "UseAntenna1" to "UseAntenna4".
std::string transmitPowerKey(int antenna);
std::string useAntennaKey(int antenna);
// "ProductName1" to "ProductName10", "MatchDigit1" to "MatchDigit10".
std::string productNameKey(int rule);
std::string matchDigitKey(int rule);

// The first character of "MatchDigit<rule>" read as a hexadecimal digit (a
// character that is none reads as 0); kNoMatchDigit when absent or empty.
uint8_t readMatchDigit(int rule);
// Writes the digit with "%X"; kNoMatchDigit is written as an empty value.
bool writeMatchDigit(int rule, uint8_t digit);

// The device that [SerialPorts] maps the port name ("COM3") to; empty when none.
std::string serialPortDevice(std::string_view portName);

}  // namespace settings
