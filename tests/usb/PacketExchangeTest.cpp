// The packet layer: what goes on the wire, write retries, sequence numbers, the reply size check.
#include "ByteOrder.h"
#include "DeviceCommands.h"
#include "LinkFakes.h"
#include "USBInterface.h"

#include <gtest/gtest.h>

#include <cstring>

namespace
{

using usbtest::ChannelScript;
using usbtest::Le32;
using usbtest::Packet;

// Every byte of the header gets its own value, so a swapped byte order or a shifted field shows up
// in the comparison. 0x0102 must come out as 02 01 at offset 2, and 0x03040506 as 06 05 04 03 at
// offset 4.
TEST(PacketHeader, FieldsAreLittleEndianAtTheirOffsets)
{
    PacketHeader header;
    header.Signature[0] = 'Q';
    header.Signature[1] = 'M';
    header.Command = 0x0102;
    header.Sequence = 0x03040506;
    header.DataLength = 0x0708090A;
    for (uint8_t i = 0; i < 20; ++i)
    {
        header.Parameters[i] = static_cast<uint8_t>(0xE0 + i);
    }
    // One byte more than the header, filled with 0xCC, so that a Write running past its end
    // changes the last byte and fails the comparison.
    std::vector<uint8_t> bytes(PACKET_HEADER_SIZE + 1, 0xCC);
    header.Write(bytes.data());

    std::vector<uint8_t> expected = {'Q',  'M',  0x02, 0x01, 0x06, 0x05,
                                     0x04, 0x03, 0x0A, 0x09, 0x08, 0x07};
    for (uint8_t i = 0; i < 20; ++i)
    {
        expected.push_back(static_cast<uint8_t>(0xE0 + i));
    }
    expected.push_back(0xCC); // nothing past the header
    EXPECT_EQ(bytes, expected);

    // Reading back the bytes just compared ties Read to the checked layout, not merely to whatever
    // Write produces.
    const PacketHeader back = PacketHeader::Read(bytes.data());
    EXPECT_EQ(back.Command, header.Command);
    EXPECT_EQ(back.Sequence, header.Sequence);
    EXPECT_EQ(back.DataLength, header.DataLength);
    EXPECT_EQ(std::memcmp(back.Parameters, header.Parameters, 20), 0);
    EXPECT_EQ(back.Signature[1], 'M');
}

class PacketExchange : public ::testing::Test
{
protected:
    // Each test starts with an open link to a single scripted unit. The unit is added in the body,
    // after link was constructed, which works because nothing is listed before Open.
    PacketExchange() : link(enumerator)
    {
        enumerator.units.push_back({"fake:0", "first"});
        // A shared copy of the script, so the record of calls stays readable after the link has
        // destroyed the channel.
        script = enumerator.units[0].script;
        EXPECT_EQ(link.Open(), 0u);
    }

    // A command-3 request prepared by hand, as the commands prepare theirs.
    void PrepareCommand3()
    {
        // Clears only the header, so DataLength is 0 until a test stores another. The command goes
        // into the low byte at offset 2; the high byte stays 0 from the memset.
        std::memset(link.m_TxBuffer, 0, PACKET_HEADER_SIZE);
        link.m_TxBuffer[2] = kCmdCommand3;
    }

    // Declared before link, which takes it in its constructor: members are built in declaration
    // order and destroyed in reverse.
    usbtest::CFakeEnumerator enumerator;
    std::shared_ptr<ChannelScript> script;
    CUSBInterface link;
};

// The link adds the signature and the sequence number itself; all bytes not set in expected must
// be zero. One request is one write followed by one read, with no reset.
TEST_F(PacketExchange, RequestWithoutDataIsExactly32StampedBytes)
{
    script->replies.push_back(Packet(kCmdCommand3));
    ASSERT_EQ(link.SendCommand3(), 0);

    std::vector<uint8_t> expected(32, 0);
    expected[0] = 'Q';
    expected[1] = 'M';
    expected[2] = kCmdCommand3;
    expected[4] = 1; // the first request of a new object
    ASSERT_EQ(script->writes.size(), 1u);
    EXPECT_EQ(script->writes[0], expected);
    EXPECT_EQ(script->calls, "WR");
}

TEST_F(PacketExchange, EveryRequestTakesTheNextSequenceNumberWhateverHappened)
{
    // A failed exchange, a wrong reply, a good one; then the link is closed, a request made
    // without it (it reaches nothing, but uses up its number), and the link opened again.
    script->replies.push_back({});
    // A well-formed reply with another command code: the exchange fails, yet its sequence number
    // is spent like that of the empty reply before it.
    script->replies.push_back(Packet(kCmdIdentify));
    script->replies.push_back(Packet(kCmdCommand3));
    EXPECT_EQ(link.SendCommand3(), -1);
    EXPECT_EQ(link.SendCommand3(), -1);
    EXPECT_EQ(link.SendCommand3(), 0);
    EXPECT_EQ(link.Close(), 0u);
    // Takes number 4 without a write, which is why the recorded numbers jump from 3 to 5. Closing
    // and reopening does not restart the count.
    EXPECT_EQ(link.SendCommand3(), -1);
    ASSERT_EQ(link.Open(), 0u);
    script->replies.push_back(Packet(kCmdCommand3));
    EXPECT_EQ(link.SendCommand3(), 0);

    const uint32_t sequences[] = {1, 2, 3, 5};
    ASSERT_EQ(script->writes.size(), 4u);
    for (uint32_t i = 0; i < 4; ++i)
    {
        EXPECT_EQ(Le32(script->writes[i], 4), sequences[i]) << "request " << i;
    }
}

// Only a write that takes 0 bytes is tried again, with one reset before each new try and none
// after the third. Any other count ends the loop at once and is returned.
TEST_F(PacketExchange, WriteIsTriedThreeTimesWithResetsBetween)
{
    struct Case
    {
        // Loaded into writeResults: the bytes taken by each write in turn.
        std::deque<uint32_t> taken;
        std::string calls;
        uint32_t result;
        uint32_t dataLength = 0;
    };
    const Case cases[] = {
        {{32}, "W", 32},
        {{0, 32}, "WXW", 32},
        {{0, 0, 32}, "WXWXW", 32},
        {{0, 0, 0}, "WXWXW", 0},
        {{7}, "W", 7}, // a short write is still reported as it is, not retried
        {{32}, "", 0, PACKET_DATA_CAPACITY + 1}, // more data than a packet holds: nothing sent
    };
    for (const Case& c : cases)
    {
        script->calls.clear();
        script->writes.clear();
        script->writeResults = c.taken;
        // Must come before the length is stored, because it zeroes the whole header, DataLength
        // included.
        PrepareCommand3();
        StoreLe32(link.m_TxBuffer + kDataLengthOffset, c.dataLength);
        EXPECT_EQ(link.SendPacket(), c.result) << c.calls;
        EXPECT_EQ(script->calls, c.calls);
        // Every attempt carries the same packet: one request, one sequence number.
        for (const std::vector<uint8_t>& write : script->writes)
        {
            // In the case that sends nothing, writes is empty and the loop body does not run, so
            // front() is not reached.
            EXPECT_EQ(write, script->writes.front());
        }
    }
}

// SendPacket returns 0 here, but the exchange still goes on to the read, and the matching reply
// alone decides the result. No reset comes between the last write and the read.
TEST_F(PacketExchange, UnitThatTakesNothingIsStillAskedForItsReply)
{
    script->writeResults = {0, 0, 0};
    script->replies.push_back(Packet(kCmdCommand3));
    EXPECT_EQ(link.SendCommand3(), 0);
    EXPECT_EQ(script->calls, "WXWXWR");
}

TEST_F(PacketExchange, UnitThatIsSilentOrGoneIsNotWaitedForTwice)
{
    // A write that moved nothing because the unit is silent is tried again after a reset, but
    // no reply is waited for; one that has gone is not tried again at all. The link says why.
    struct Case
    {
        const char* why;
        uint32_t nothingMoved;
        const char* calls;
    };
    const Case cases[] = {
        {"silent", kLinkNotAnswering, "WXWXW"},
        {"gone", kLinkUnitGone, "W"},
        {"refused", kLinkRefused, "WXWXWR"},
    };
    for (const Case& c : cases)
    {
        script->calls.clear();
        script->writeResults = {0, 0, 0};
        script->nothingMoved = c.nothingMoved;
        EXPECT_EQ(link.SendCommand3(), -1) << c.why;
        EXPECT_EQ(script->calls, c.calls) << c.why;
        EXPECT_EQ(link.LastError(), c.nothingMoved) << c.why;
    }
    // Taken but never answered: the read's wait is the one that ended.
    script->calls.clear();
    script->nothingMoved = kLinkNotAnswering;
    EXPECT_EQ(link.SendCommand3(), -1);
    EXPECT_EQ(script->calls, "WR");
    EXPECT_EQ(link.LastError(), kLinkNotAnswering);
    // A reply of another command: the unit answered, but not this request.
    script->replies.push_back(Packet(kCmdIdentify));
    EXPECT_EQ(link.SendCommand3(), -1);
    EXPECT_EQ(link.LastError(), kLinkRefused);
    script->replies.push_back(Packet(kCmdCommand3));
    EXPECT_EQ(link.SendCommand3(), 0);
    EXPECT_EQ(link.LastError(), kLinkOk);
}

// A reply passes when it has at least the 32 header bytes and at most 32 + DataLength. With
// DataLength 10 the upper bound is 42: 43 bytes are refused, while 40 pass although two data bytes
// are lacking.
TEST_F(PacketExchange, ReplySizeIsCheckedAgainstItsOwnDataLength)
{
    struct Case
    {
        const char* why;
        size_t size;
        uint32_t dataLength;
        bool accepted;
    };
    const Case cases[] = {
        {"nothing arrived", 0, 0, false},
        {"shorter than a header", 31, 0, false},
        {"header only", 32, 0, true},
        {"header and all its data", 42, 10, true},
        {"one byte more than declared", 33, 0, false},
        {"one data byte more than declared", 43, 10, false},
        {"less data than declared is not examined", 40, 10, true},
        {"maximum packet", PACKET_BUFFER_SIZE, PACKET_DATA_CAPACITY, true},
    };
    for (const Case& c : cases)
    {
        // The length is passed explicitly because Packet would otherwise declare 0, the size of
        // the empty data. The resize then cuts the packet short or pads it, leaving the declared
        // length as it was.
        std::vector<uint8_t> reply = Packet(kCmdCommand3, {}, {}, c.dataLength);
        reply.resize(c.size, 0xA5);
        script->replies.push_back(reply);
        EXPECT_EQ(link.ReceivePacket(), c.accepted) << c.why;
        // The count is kept for refused replies too, so a caller can tell how much arrived.
        EXPECT_EQ(link.LastReceivedBytes(), c.size) << c.why;
    }
}

// Only the command code links a reply to its request; a reply with a strange signature and
// sequence number 0x99 is accepted.
TEST_F(PacketExchange, ReplyMustRepeatTheCommandButNotSignatureOrSequence)
{
    std::vector<uint8_t> foreign = Packet(kCmdCommand3);
    foreign[0] = 'X';
    foreign[1] = 'Y';
    foreign[4] = 0x99; // a sequence number nobody sent
    script->replies.push_back(foreign);
    EXPECT_EQ(link.SendCommand3(), 0);

    script->replies.push_back(Packet(kCmdCommand4));
    EXPECT_EQ(link.SendCommand3(), -1);
}

TEST(PacketExchangeClosed, WithoutALinkNothingReachesAChannel)
{
    usbtest::CFakeEnumerator enumerator;
    enumerator.units.push_back({"fake:0", "first"});
    std::shared_ptr<ChannelScript> script = enumerator.units[0].script;
    // A good reply lies ready, so a call that did get through to the channel would succeed and be
    // noticed.
    script->replies.push_back(Packet(kCmdCommand3));
    CUSBInterface link(enumerator);

    EXPECT_EQ(link.SendPacket(), 0u);
    EXPECT_FALSE(link.ReceivePacket());
    EXPECT_EQ(link.SendCommand3(), -1);
    EXPECT_EQ(link.Identify(), -1);
    // The failed calls did not try to open the link on their own.
    EXPECT_TRUE(enumerator.openedPaths.empty());

    // Opened and closed again: the channel is gone and hears nothing more.
    ASSERT_EQ(link.Open(), 0u);
    EXPECT_EQ(link.Close(), 0u);
    EXPECT_TRUE(script->destroyed);
    EXPECT_EQ(link.SendCommand3(), -1);
    // Holds for opening and closing as well: neither writes, reads or resets the channel.
    EXPECT_EQ(script->calls, "");
}

// The inner scope ends the link without a Close. The test's own pointer keeps the script alive, so
// the flag can be read after the channel is gone.
TEST(PacketExchangeClosed, DestructorReleasesAnOpenChannel)
{
    usbtest::CFakeEnumerator enumerator;
    enumerator.units.push_back({"fake:0", "first"});
    std::shared_ptr<ChannelScript> script = enumerator.units[0].script;
    {
        CUSBInterface link(enumerator);
        ASSERT_EQ(link.Open(), 0u);
        EXPECT_FALSE(script->destroyed);
    }
    EXPECT_TRUE(script->destroyed);
}

// Takes the place of a real dialog: keeps what would have been shown and answers Ok at once, so
// the test does not wait for a user.
class CRecordingBox : public IMessageBox
{
public:
    BoxResult Show(const std::string& caption, const std::string& text, BoxIcon icon,
                   BoxButtons buttons) override
    {
        shown.push_back({caption, text, icon, buttons});
        return BoxResult::Ok;
    }

    struct Box
    {
        std::string caption;
        std::string text;
        BoxIcon icon;
        BoxButtons buttons;
    };
    std::vector<Box> shown;
};

// 0, 1 and -1 have texts of their own; 7 and -2 stand for the numbers on either side that fall
// through to the default text. The link is const and never opened, so showing a message needs no
// unit.
TEST(ShowErrorMessage, ShowsTheTextOfEachErrorNumberWithOneOkButton)
{
    const std::pair<int32_t, const char*> cases[] = {
        {0, "No Error"},
        {1, "Bad Packet"},
        {-1, "Unknown Error"},
        {7, "Default (non-existant) Error"},
        {-2, "Default (non-existant) Error"},
    };
    usbtest::CFakeEnumerator enumerator;
    const CUSBInterface link(enumerator);
    CRecordingBox box;
    for (const auto& [error, text] : cases)
    {
        link.ShowErrorMessage(error, box);
        ASSERT_FALSE(box.shown.empty());
        EXPECT_EQ(box.shown.back().text, text);
        EXPECT_EQ(box.shown.back().buttons, BoxButtons::Ok);
    }
    // One box for each call, the one for error 0 included.
    EXPECT_EQ(box.shown.size(), std::size(cases));
}

} // namespace
