/*
 * Joins the USB backend and, where LUMO_HAVE_SIMTRANSPORT is defined, the simulator backend into
 * one composite, added in that order.
 */
#include "SystemEnumerator.h"

#include "CompositeEnumerator.h"
#include "libusb/LibusbEnumerator.h"

#ifdef LUMO_HAVE_SIMTRANSPORT
#include "simtransport/SimTransport.h"
#endif

std::unique_ptr<IDeviceEnumerator> CreateSystemEnumerator()
{
    auto composite = std::make_unique<CCompositeEnumerator>();
    composite->Add(CreateLibusbEnumerator());
#ifdef LUMO_HAVE_SIMTRANSPORT
    composite->Add(CreateSimTransportEnumerator());
#endif
    return composite;
}
