// What the gadget writes to FunctionFS's ep0 before the controller is bound: the descriptors of
// the unit's one function and its strings.
//
// The function is one vendor-specific interface with one bulk IN and one bulk OUT endpoint, at
// full speed (64-byte packets) and high speed (512-byte packets). The endpoint files follow the
// order of the descriptors: ep1 is IN, ep2 is OUT. The Microsoft OS 1.0 descriptors the host
// reads (MsOsLayout.h) go in FunctionFS's own form: a header per feature, then the Extended
// Compat ID "WINUSB" and the Extended Property "DeviceInterfaceGUID" (REG_SZ) with the unit's
// class; the kernel turns names and texts (ASCII with their terminating zero) into UTF-16.
#pragma once

#include "DeviceEnumerator.h"

#include <cstdint>
#include <vector>

inline constexpr uint16_t kFullSpeedBulkPacket = 64;
inline constexpr uint16_t kHighSpeedBulkPacket = 512;

// The endpoint files under the FunctionFS mount.
inline constexpr const char* kGadgetInFile = "ep1";
inline constexpr const char* kGadgetOutFile = "ep2";

// The interface's string, the only string of the function.
inline constexpr const char* kGadgetInterfaceString = "Display unit";

std::vector<uint8_t> BuildFunctionFsDescriptors(const InterfaceGuid& interfaceClass);

std::vector<uint8_t> BuildFunctionFsStrings();
