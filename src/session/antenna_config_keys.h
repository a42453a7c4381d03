// The settings file's antenna keys that the connect sequence reads, with
// their defaults.
#pragma once

inline constexpr const char* kAntennaConfigSection = "AntennaConfig";
inline constexpr const char* kChannelIndexKey = "ChannelIndex";
inline constexpr const char* kTransmitPowerKeys[4] = {"TransmitPower1", "TransmitPower2", "TransmitPower3",
                                                      "TransmitPower4"};
inline constexpr const char* kUseAntennaKeys[4] = {"UseAntenna1", "UseAntenna2", "UseAntenna3", "UseAntenna4"};
inline constexpr int kDefaultChannelIndex = 1;
inline constexpr int kDefaultTransmitPower = 81;
inline constexpr int kDefaultUseAntenna = 1;
