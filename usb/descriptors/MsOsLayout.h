// The layout of the Microsoft OS 1.0 descriptors through which a display unit publishes its
// device-interface class: the numbers and names both sides use. Discovery reads them with the
// readers of MsOsDescriptors.h; the gadget that serves a simulated unit on a real USB stack
// writes them from here too, so the two cannot drift apart. Only constants: no code of either
// side lives here.
//
// On the wire (all little-endian, strings UTF-16LE):
//   string 0xEE          bLength 18, bDescriptorType 3, "MSFT100", bVendorCode, bPad 0
//   Extended Compat ID   (vendor request bVendorCode, wIndex 4) header: dwLength, bcdVersion
//                        0x0100, wIndex 4, bCount, 7 reserved bytes; then per function:
//                        bFirstInterfaceNumber, 1, compatibleID[8], subCompatibleID[8], 6 zeros
//   Extended Properties  (vendor request bVendorCode, wIndex 5) header: dwLength, bcdVersion
//                        0x0100, wIndex 5, wCount; then per property: dwSize, dwPropertyDataType,
//                        wPropertyNameLength, bPropertyName, dwPropertyDataLength, bPropertyData
#pragma once

#include <cstddef>
#include <cstdint>

namespace msos
{

inline constexpr uint8_t kOsStringIndex = 0xEE;
inline constexpr uint8_t kOsStringLength = 18;
inline constexpr char kOsStringSignature[] = "MSFT100"; // 7 characters

inline constexpr uint16_t kExtendedCompatIdIndex = 4;
inline constexpr uint16_t kExtendedPropertiesIndex = 5;

// dwLength, bcdVersion, wIndex, wCount: the part of the Extended Properties header a reader
// needs before it knows the whole length.
inline constexpr size_t kFeatureHeaderSize = 10;
// compatibleID and subCompatibleID of an Extended Compat ID function.
inline constexpr size_t kCompatibleIdSize = 8;
// dwSize, dwPropertyDataType, wPropertyNameLength and dwPropertyDataLength of a property.
inline constexpr size_t kPropertySectionFixed = 14;

// Registry value types.
inline constexpr uint32_t kRegSz = 1;
inline constexpr uint32_t kRegMultiSz = 7;

// What the display unit publishes: its one interface is bound to the generic driver, and the
// interface class goes in a REG_SZ property of this name.
inline constexpr char kWinUsbCompatibleId[] = "WINUSB";
inline constexpr char kInterfaceGuidProperty[] = "DeviceInterfaceGUID";
// The plural name some units use for a REG_MULTI_SZ list of classes.
inline constexpr char kInterfaceGuidsProperty[] = "DeviceInterfaceGUIDs";

} // namespace msos
