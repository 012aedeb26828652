// The two short-lived helpers of opening a unit: the list of present units of one interface
// class, and one unit of that list with its path. Both live only while a unit is being opened.
#pragma once

#include "DeviceEnumerator.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// The present units that publish an interface class.
class CDevClass
{
public:
    // Lists the units through enumerator. error becomes 0 when a list was made (it may be empty),
    // the enumerator's error number when listing failed, or stays kLinkInvalidParameter when
    // the listing threw (the list is then invalid).
    CDevClass(IDeviceEnumerator& enumerator, const InterfaceGuid& guid, uint32_t& error);
    ~CDevClass() = default;

    CDevClass(const CDevClass&) = delete;
    CDevClass& operator=(const CDevClass&) = delete;

    bool IsValid() const { return m_Devices.has_value(); }
    // The units; empty when the list is invalid.
    const std::vector<PresentDevice>& Devices() const;
    const InterfaceGuid& Guid() const { return m_Guid; }
    IDeviceEnumerator& Enumerator() const { return m_Enumerator; }
    // The enumerator's one-line reason when listing failed.
    const std::string& Reason() const { return m_Reason; }

private:
    IDeviceEnumerator& m_Enumerator;
    std::optional<std::vector<PresentDevice>> m_Devices; // the device list, or none
    InterfaceGuid m_Guid;
    std::string m_Reason;
};

// One unit of a CDevClass, selected by index, with its path.
class CDevInterface
{
public:
    // error becomes 0 when the unit exists, kLinkNoUnitPresent when the index is past the end of
    // the list (or the list is invalid), kLinkNotEnoughMemory when its path cannot be stored.
    CDevInterface(const CDevClass& devClass, uint32_t index, uint32_t& error);
    ~CDevInterface() = default;

    CDevInterface(const CDevInterface&) = delete;
    CDevInterface& operator=(const CDevInterface&) = delete;

    // The unit's path, or null when no unit was selected.
    const char* GetDevicePath() const;
    // The unit's one-line description, or empty.
    std::string Description() const;
    // The unit's serial number, or empty (none, or no unit selected).
    std::string Serial() const;
    // The list it was taken from.
    const CDevClass& Class() const { return m_DevClass; }

private:
    const CDevClass& m_DevClass;
    std::optional<PresentDevice> m_Detail;
};
