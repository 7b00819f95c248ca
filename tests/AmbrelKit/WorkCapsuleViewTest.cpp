// The capsule: its status line, the receipt caption in its place with the
// count held, its render, and click against drag.

#include <QAccessible>
#include <QMouseEvent>

#include <gtest/gtest.h>

#include "AmbrelKit/panel/AmbrelFieldMark.h"
#include "AmbrelKit/panel/AmbrelPanelAppearance.h"
#include "AmbrelKit/panel/CapsuleWorkReceiptController.h"
#include "AmbrelKit/panel/WorkCapsuleView.h"
#include "PanelRenders.h"
#include "QuenbyCore/foundation/Clock.h"
#include "RecordingPanelActions.h"

using namespace ambrel;
using namespace ambrel::testing;
using quenby::ActiveWorkItem;

namespace {

ActiveWorkItem item(const std::string& key) {
    ActiveWorkItem i;
    i.id = quenby::Uuid::random();
    i.stableKey = key;
    i.title = key;
    return i;
}

class CapsuleTest : public ::testing::Test {
protected:
    void SetUp() override { panelApplication(); }
    quenby::ManualClock clock{quenby::Timestamp::fromWholeUnixSeconds(1'800'000'000)};
    quenby::ManualScheduler main{clock};
    RecordingPanelActions actions;
    CapsuleWorkReceiptController receipts{main};

    QImage grab(WorkCapsuleView& view) {
        QImage image(view.size() * 2, QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(2);
        image.fill(Qt::transparent);
        view.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
        return image;
    }

    void send(WorkCapsuleView& view, QEvent::Type type, QPointF at) {
        QMouseEvent event(type, at, view.mapToGlobal(at), Qt::LeftButton,
                          type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(&view, &event);
    }
};

}  // namespace

TEST(CapsuleStatus, StatusLineTable) {
    AmbrelPanelState empty;
    AmbrelPanelState refreshing;
    refreshing.isRefreshing = true;
    AmbrelPanelState allDone;
    allDone.completedItems.push_back({});
    AmbrelPanelState listed;
    listed.workItems = {item("a"), item("b"), item("c")};
    struct Case {
        const char* name;
        std::optional<int> held;
        const AmbrelPanelState& state;
        const char* expected;
    };
    const Case cases[] = {
        {"nothing known", std::nullopt, empty, "等待记忆"},
        {"first refresh running", std::nullopt, refreshing, "正在理解"},
        {"all work completed", std::nullopt, allDone, "暂无进行中"},
        {"three listed", std::nullopt, listed, "3 件进行中"},
        {"receipt holds the old count", 2, listed, "2 件进行中"},
        {"receipt holds zero while items arrive", 0, listed, "等待记忆"},
    };
    for (const auto& c : cases) EXPECT_EQ(WorkCapsuleView::capsuleStatus(c.held, c.state), c.expected) << c.name;
}

TEST(CapsuleStatus, ALineTooWideShrinksToAtMost85PercentAndNeverGrows) {
    panelApplication();
    const QFont natural = AmbrelPanelAppearance::font(14, QFont::DemiBold);
    const double width = WorkCapsuleView::lineWidth();
    for (const char* words : {"3 件进行中", "42 件进行中", "100 件进行中", "新发现 100 件", "新发现 999 件", "完成了 12 件"}) {
        const QString text = QString::fromUtf8(words);
        const QFont fitted = WorkCapsuleView::lineFont(text, width);
        const double before = QFontMetricsF(natural).horizontalAdvance(text);
        const double after = QFontMetricsF(fitted).horizontalAdvance(text);
        EXPECT_LE(fitted.pointSizeF(), natural.pointSizeF()) << words;
        EXPECT_LE(after, before + 0.01) << words;
        // Fits (to the pixel rounding of the smaller size), or stops shrinking
        // at 85 % and leaves the rest to the ellipsis.
        EXPECT_GE(fitted.pointSizeF(), natural.pointSizeF() * 0.85 - 0.01) << words;
        if (fitted.pointSizeF() > natural.pointSizeF() * 0.85 + 0.01) {
            EXPECT_LE(after, width + 2) << words;
        }
    }
}

TEST_F(CapsuleTest, RendersRestingAndDuringAReceiptWithTheCountHeld) {
    const std::vector<ActiveWorkItem> before = {item("a"), item("b")};
    receipts.update(before, {}, nullptr);
    receipts.remember(before, {});
    receipts.setPresentationAvailable(true);
    WorkCapsuleView view(actions, receipts, main);
    AmbrelPanelState state;
    state.workItems = before;
    view.setState(state);
    view.show();
    EXPECT_EQ(view.lineText(), "2 件进行中");
    EXPECT_EQ(view.accessibleName(), "Ambrel，2 件进行中，展开当前关注");
    EXPECT_EQ(view.toolTip(), "展开当前关注");
    EXPECT_EQ(view.size(), QSize(190, 58));
    savePanelRender(grab(view), "capsule-resting.png");

    // A refresh finds a third item.
    auto now = before;
    now.push_back(item("c"));
    quenby::ActiveWorkRefreshResult result;
    result.changes = {{"c", now.back().id, quenby::ActiveWorkCommittedChange::Kind::discovered}};
    result.commitID = quenby::Uuid::random();
    result.receivedAt = clock.now();
    receipts.update(now, {}, &result);
    state.workItems = now;
    view.setState(state);
    main.advance(0.5);
    EXPECT_EQ(view.lineText(), "新发现 1 件");
    EXPECT_GT(view.lineOpacity(clock.now().unixSeconds()), 0.99);
    main.advance(0.3);  // the sweep starts 0.52 s after a new-item receipt
    EXPECT_TRUE(view.flow().band(clock.now()).has_value());
    EXPECT_EQ(view.flow().colour(), CapsuleReceiptMotion::receiptBlue());
    savePanelRender(grab(view), "capsule-receipt-new-item.png");
    main.advance(3);
    EXPECT_EQ(view.lineText(), "3 件进行中");
    main.advance(1);
    EXPECT_FALSE(view.flow().isAnimating(clock.now()));
}

// The mark's frames repaint only around it, and the capsule then skips text
// the repaint does not reach: what a partial repaint draws must equal the
// same part of a whole one.
TEST_F(CapsuleTest, APartialRepaintDrawsWhatAWholeOneDrawsThere) {
    WorkCapsuleView view(actions, receipts, main);
    AmbrelPanelState state;
    state.workItems = {item("a"), item("b")};
    view.setState(state);
    view.show();
    const QImage whole = grab(view);
    auto* mark = view.findChild<AmbrelFieldMark*>();
    ASSERT_NE(mark, nullptr);
    const QRect around = mark->geometry();
    const QRect regions[] = {around, around.adjusted(0, 0, 12, 0), QRect(around.right() + 1, 0, 60, view.height()),
                             QRect(view.width() - 30, 0, 30, view.height())};
    for (const QRect& region : regions) {
        SCOPED_TRACE(QString("%1,%2 %3x%4").arg(region.x()).arg(region.y()).arg(region.width()).arg(region.height())
                         .toStdString());
        QImage part(view.size() * 2, QImage::Format_ARGB32_Premultiplied);
        part.setDevicePixelRatio(2);
        part.fill(Qt::transparent);
        // The source region lands at the target offset: kept in place.
        view.render(&part, region.topLeft(), QRegion(region), QWidget::DrawChildren);
        int differing = 0;
        const QRect pixels(region.topLeft() * 2, region.size() * 2);
        for (int y = pixels.top(); y <= pixels.bottom(); ++y)
            for (int x = pixels.left(); x <= pixels.right(); ++x)
                if (whole.valid(x, y) && whole.pixel(x, y) != part.pixel(x, y)) ++differing;
        EXPECT_EQ(differing, 0);
    }
}

TEST_F(CapsuleTest, AClickOpensTheRadarAndADragMovesThePanelInstead) {
    WorkCapsuleView view(actions, receipts, main);
    view.show();
    const QPointF centre = view.capsuleRect().center();
    send(view, QEvent::MouseButtonPress, centre);
    send(view, QEvent::MouseButtonRelease, centre + QPointF(3, 0));  // under the drag minimum: a click
    EXPECT_EQ(actions.calls, std::vector<std::string>{"showWorkRadar"});

    actions.calls.clear();
    receipts.setPresentationAvailable(true);
    send(view, QEvent::MouseButtonPress, centre);
    send(view, QEvent::MouseMove, centre + QPointF(10, 4));
    send(view, QEvent::MouseMove, centre + QPointF(30, -8));
    send(view, QEvent::MouseButtonRelease, centre + QPointF(30, -8));
    EXPECT_EQ(actions.calls,
              (std::vector<std::string>{"dragWindow(10,4)", "dragWindow(30,-8)", "dragWindow(30,-8)", "endWindowDrag"}));
    EXPECT_FALSE(receipts.presentationAvailable());  // a drag stops any receipt
}

TEST_F(CapsuleTest, TheOrbRestsOnceFeedbackIsRecordedUnlessARefreshRuns) {
    WorkCapsuleView view(actions, receipts, main);
    EXPECT_EQ(view.orb().accessibleName(), "Ambrel正在理解");
    actions.recordedFeedback = true;
    view.setState({});
    EXPECT_EQ(view.orb().accessibleName(), "Ambrel");
    AmbrelPanelState refreshing;
    refreshing.isRefreshing = true;
    view.setState(refreshing);
    EXPECT_EQ(view.orb().accessibleName(), "Ambrel正在理解");
}

namespace {
std::vector<std::pair<QObject*, QAccessible::Event>>* accessibilityEvents = nullptr;
void recordAccessibilityEvent(QAccessibleEvent* event) {
    if (accessibilityEvents) accessibilityEvents->emplace_back(event->object(), event->type());
}
}  // namespace

// Screen readers speak an alert raised on the capsule; its description holds the caption.
TEST_F(CapsuleTest, AnAnnouncedCaptionRaisesAnAlertOnTheCapsule) {
    std::vector<std::pair<QObject*, QAccessible::Event>> events;
    accessibilityEvents = &events;
    const auto previous = QAccessible::installUpdateHandler(&recordAccessibilityEvent);
    QAccessible::setActive(true);
    {
        WorkCapsuleView view(actions, receipts, main);
        view.announce(QStringLiteral("新发现 2 件"));
        EXPECT_EQ(view.accessibleDescription(), QStringLiteral("新发现 2 件"));
        QAccessibleInterface* face = QAccessible::queryAccessibleInterface(&view);
        ASSERT_TRUE(face);
        EXPECT_EQ(face->text(QAccessible::Description), QStringLiteral("新发现 2 件"));
        // Events leave only where a platform bridge is active (the X11 test
        // hears them on the accessibility bus); offscreen there is none.
        if (QAccessible::isActive()) {
            const auto told = [&](QAccessible::Event type) {
                return std::count_if(events.begin(), events.end(),
                                     [&](const auto& e) { return e.first == &view && e.second == type; });
            };
            EXPECT_EQ(told(QAccessible::Alert), 1);
            events.clear();
            view.announce(QStringLiteral("新发现 2 件"));  // the same caption again is told again
            EXPECT_EQ(told(QAccessible::Alert), 1);
            EXPECT_EQ(told(QAccessible::DescriptionChanged), 1);
        }
    }
    QAccessible::setActive(false);
    QAccessible::installUpdateHandler(previous);
    accessibilityEvents = nullptr;
}

TEST_F(CapsuleTest, RendersInEveryLookAtScale1And2) {
    AmbrelPanelState state;
    state.workItems = {item("a"), item("b"), item("c")};
    const MarkedPaletteInk marked;  // no text takes Qt's palette ink
    for (const PanelLook& look : panelLooks()) {
        WorkCapsuleView view(actions, receipts, main);
        view.setAppearance(look.appearance);
        view.setState(state);
        for (const int scale : {1, 2})
            EXPECT_FALSE(showsPaletteInk(savePanelLookRender(view, "capsule", look, scale))) << look.name;
    }
}
