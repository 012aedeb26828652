/*
 * Runs a batch of method calls against a single deadline fixed at construction. NewCall and
 * NewPropertyGet build the messages, Call sends them and drives the bus, and OnReply fills the
 * slot in the result vector that belongs to each call. Later batches on the same object get only
 * the time that is left, so with a bound of 2000 ms a batch starting after 1500 ms has 500 ms.
 */
#include "SystemBus.h"

namespace
{

uint64_t NowUsec()
{
    return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::microseconds>(
                                     std::chrono::steady_clock::now().time_since_epoch())
                                     .count());
}

} // namespace

CSystemBus::CSystemBus(std::chrono::milliseconds bound)
{
    // Set before the connection is opened, so that time spent opening counts against the bound.
    m_deadline =
        NowUsec() +
        static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::microseconds>(bound).count());
    if (sd_bus_open_system(&m_bus) < 0)
    {
        m_bus = nullptr; // no system bus
    }
}

CSystemBus::~CSystemBus()
{
    // Closed without a flush: there is nothing to send, and a flush waits for a silent bus.
    if (m_bus != nullptr)
    {
        sd_bus_close_unref(m_bus);
    }
}

BusMessagePtr CSystemBus::NewCall(const char* destination, const char* path, const char* interface,
                                  const char* member)
{
    sd_bus_message* made = nullptr;
    if (m_bus == nullptr ||
        sd_bus_message_new_method_call(m_bus, &made, destination, path, interface, member) < 0)
    {
        return nullptr;
    }
    return BusMessagePtr(made);
}

BusMessagePtr CSystemBus::NewPropertyGet(const char* destination, const char* path,
                                         const char* interface, const char* property)
{
    BusMessagePtr call = NewCall(destination, path, "org.freedesktop.DBus.Properties", "Get");
    if (call == nullptr || sd_bus_message_append(call.get(), "ss", interface, property) < 0)
    {
        return nullptr;
    }
    return call;
}

int CSystemBus::OnReply(sd_bus_message* reply, void* userdata, sd_bus_error* /*error*/)
{
    auto* result = static_cast<BusReply*>(userdata);
    // Set for errors too, since a refusal also ends the wait for this call.
    result->answered = true;
    if (sd_bus_message_is_method_error(reply, nullptr))
    {
        const sd_bus_error* error = sd_bus_message_get_error(reply);
        // The fallback keeps error non-empty, so a refusal without a name still differs from a
        // missing answer.
        result->error = error != nullptr && error->name != nullptr ? error->name : "error";
    }
    else
    {
        // sd-bus keeps its own reference only for the callback, so the result takes another.
        result->message = BusMessagePtr(sd_bus_message_ref(reply));
    }
    return 0;
}

std::vector<BusReply> CSystemBus::Call(const std::vector<BusMessagePtr>& calls)
{
    // Handed to sd-bus by address: the vector is never resized below.
    std::vector<BusReply> replies(calls.size());
    if (m_bus == nullptr)
    {
        return replies;
    }
    std::vector<sd_bus_slot*> slots(calls.size(), nullptr);
    size_t waiting = 0;
    const uint64_t now = NowUsec();
    // Once the deadline has passed this is 1, not 0, because sd-bus reads 0 as its default
    // timeout.
    const uint64_t timeout = m_deadline > now ? m_deadline - now : 1;
    for (size_t i = 0; i < calls.size(); ++i)
    {
        // Asked without waiting, then waited for here against the one deadline.
        if (calls[i] != nullptr &&
            sd_bus_call_async(m_bus, &slots[i], calls[i].get(), OnReply, &replies[i], timeout) >= 0)
        {
            // Only calls that were accepted are counted; waiting for a null or failed one would
            // last until the deadline.
            ++waiting;
        }
    }
    const auto answeredCount = [&replies]
    {
        size_t count = 0;
        for (const BusReply& reply : replies)
        {
            count += reply.answered ? 1 : 0;
        }
        return count;
    };
    while (waiting > answeredCount())
    {
        const int processed = sd_bus_process(m_bus, nullptr);
        if (processed < 0)
        {
            break;
        }
        if (processed > 0)
        {
            // More messages may already be queued, so sleeping is left until sd_bus_process
            // reports nothing to do.
            continue;
        }
        const uint64_t at = NowUsec();
        // Testing the deadline first also keeps the unsigned subtraction from wrapping.
        if (at >= m_deadline || sd_bus_wait(m_bus, m_deadline - at) < 0)
        {
            break;
        }
    }
    // A call still unanswered must not reach its reply, which goes with this function.
    for (sd_bus_slot* slot : slots)
    {
        sd_bus_slot_unref(slot);
    }
    return replies;
}

// value must point to the storage sd-bus expects for the type: an int for "b", not a bool, and a
// double for "d".
bool ReadVariant(sd_bus_message* reply, char type, void* value)
{
    const char contents[2] = {type, '\0'};
    if (reply == nullptr || sd_bus_message_enter_container(reply, 'v', contents) <= 0)
    {
        return false;
    }
    return sd_bus_message_read_basic(reply, type, value) > 0;
}
