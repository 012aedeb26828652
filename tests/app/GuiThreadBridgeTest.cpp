// The bridge between the worker running an attempt and the GUI thread: progress reaches the view
// coalesced but complete (every step's last figures, before any box and at the end of the
// interval), and progress of a bridge that is gone is never shown.
#include "GuiThreadBridge.h"

#include <QObject>
#include <QTest>

#include <map>
#include <thread>
#include <utility>

namespace
{

// Records what the GUI thread gives the view; called on the GUI thread only.
class CRecordingView final : public IUpdateView, public IUpdateLogSink
{
public:
    void SetStatusText(const std::string&) override {}
    void ShowProgress(uint32_t step, uint32_t written, uint32_t total) override
    {
        ++calls;
        progress[step] = {written, total};
    }
    void EndDialog() override {}
    bool IsOpen() const override { return true; }
    void OpenLog() override {}
    void WriteLog(std::string_view) override {}
    void CloseLog() override {}

    int calls = 0;
    std::map<uint32_t, std::pair<uint32_t, uint32_t>> progress; // step: written, total
};

constexpr uint32_t kChunks = 5000;
constexpr uint32_t kChunk = 992;

} // namespace

class GuiThreadBridgeTest : public QObject
{
    Q_OBJECT

private slots:
    // Three payloads written chunk by chunk, then a box: the box finds the bar at the end of
    // every payload, and the view was not called once per chunk.
    void aBoxFindsTheBarCurrent()
    {
        QObject gui;
        CRecordingView view;
        std::map<uint32_t, std::pair<uint32_t, uint32_t>> atTheBox;
        int callsAtTheBox = 0;
        CGuiThreadBridge bridge(&gui, view, view,
                                [&](const BoxRequest&)
                                {
                                    atTheBox = view.progress;
                                    callsAtTheBox = view.calls;
                                    return BoxResult::Ok;
                                });
        std::thread worker(
            [&]
            {
                for (uint32_t step = 0; step < 3; ++step)
                {
                    for (uint32_t chunk = 0; chunk <= kChunks; ++chunk)
                    {
                        bridge.ShowProgress(step, chunk * kChunk, kChunks * kChunk);
                    }
                }
                bridge.Show("caption", "text", BoxIcon::Information, BoxButtons::Ok);
            });
        QTRY_VERIFY_WITH_TIMEOUT(callsAtTheBox > 0, 20000);
        worker.join();
        const std::pair<uint32_t, uint32_t> whole{kChunks * kChunk, kChunks * kChunk};
        QCOMPARE(atTheBox.size(), size_t{3});
        for (const auto& [step, figures] : atTheBox)
        {
            QCOMPARE(figures, whole);
        }
        QVERIFY2(callsAtTheBox < 100, qPrintable(QString::number(callsAtTheBox)));
    }

    // Progress with nothing after it (a unit that stopped answering) is shown all the same.
    void progressWithoutAFollowerIsShown()
    {
        QObject gui;
        CRecordingView view;
        CGuiThreadBridge bridge(&gui, view, view, [](const BoxRequest&) { return BoxResult::Ok; });
        std::thread worker(
            [&]
            {
                for (uint32_t chunk = 0; chunk <= 300; ++chunk)
                {
                    bridge.ShowProgress(4, chunk * kChunk, kChunks * kChunk);
                }
            });
        worker.join();
        const std::pair<uint32_t, uint32_t> reached{300 * kChunk, kChunks * kChunk};
        QTRY_COMPARE_WITH_TIMEOUT(view.progress[4], reached, 20000);
    }

    // A later attempt's bar never shows the figures of an attempt whose bridge is gone.
    void aBridgeThatIsGoneShowsNothing()
    {
        QObject gui;
        CRecordingView view;
        {
            CGuiThreadBridge bridge(&gui, view, view,
                                    [](const BoxRequest&) { return BoxResult::Ok; });
            bridge.ShowProgress(0, kChunk, kChunks * kChunk);
        }
        QTest::qWait(3 * static_cast<int>(CGuiThreadBridge::kProgressInterval.count()));
        QCOMPARE(view.calls, 0);
    }
};

QTEST_MAIN(GuiThreadBridgeTest)
#include "GuiThreadBridgeTest.moc"
