/*
 * Drives the pointer state through presses, moves, releases, shifts and copies, and checks the
 * public fields after each step. A move puts the old position into pos_prev, appends a sample at
 * the back of the history and drops the one at the front, so index 0 is the oldest and index 3 the
 * newest. Tests that need a baseline copy the state first and compare against it. The positions
 * are small numbers that floats hold exactly, which lets the checks use plain equality.
 */
#include "model/mouse.h"

#include <gtest/gtest.h>

#include <QMatrix>
#include <QTransform>

#include <memory>
#include <sstream>
#include <thread>

TEST(Mouse, NewStateHoldsFourSamplesAtTheOrigin)
{
    Mouse m;
    ASSERT_EQ(m.history.size(), 4u);
    for (const auto& s : m.history)
        EXPECT_EQ(s, Mouse::Sample(0, 0, 0));
    EXPECT_FALSE(m.moved);
    EXPECT_EQ(m.button_pressed, Mouse::BUTTON_NONE);
    EXPECT_EQ(m.history_limit, 4);
}

TEST(Mouse, UpdateMovesAndKeepsFourSamples)
{
    Mouse m;
    m.Move(Coord2d<float>(5, 7));
    EXPECT_EQ(m.pos, Coord2d<float>(5, 7));
    EXPECT_EQ(m.pos_prev, Coord2d<float>(0, 0));
    EXPECT_TRUE(m.moved);
    // An ASSERT, because the indexing below would run past the end of a shorter deque.
    ASSERT_EQ(m.history.size(), 4u);
    EXPECT_EQ(m.history[2], Mouse::Sample(0, 0, 0));
    EXPECT_EQ(m.history[3], Mouse::Sample(5, 7, 0));

    // The same position again: not moved, yet a sample is appended and the oldest dropped.
    m.history[0] = Mouse::Sample(-1, -1, 0);
    // The marker -1, -1 in front makes the drop visible: the slot held 0, 0 before, so it would
    // have read the same with nothing dropped.
    m.Move(Coord2d<float>(5, 7));
    EXPECT_FALSE(m.moved);
    ASSERT_EQ(m.history.size(), 4u);
    EXPECT_EQ(m.history[0], Mouse::Sample(0, 0, 0));
    EXPECT_EQ(m.history[3], Mouse::Sample(5, 7, 0));
}

TEST(Mouse, PressSetsThePressPosition)
{
    Mouse m;
    m.Move(Coord2d<float>(1, 2));
    m.Press(Coord2d<float>(10, 20));
    EXPECT_EQ(m.pos, Coord2d<float>(10, 20));
    EXPECT_EQ(m.pos_press, Coord2d<float>(10, 20));
    // A press also counts as a position update: pos_prev takes 1, 2 from the move before it, and
    // the history gains a sample.
    EXPECT_EQ(m.pos_prev, Coord2d<float>(1, 2));
    EXPECT_EQ(m.history.back(), Mouse::Sample(10, 20, 0));

    // The button and the release position are stored on their own; neither may add a sample or
    // touch the time.
    const Mouse before = m;
    m.SetButton(Mouse::BUTTON_LEFT);
    m.SetPosRelease(Coord2d<float>(3, 4));
    EXPECT_EQ(m.pos, before.pos);
    EXPECT_EQ(m.history, before.history);
    EXPECT_EQ(m.time, before.time);
}

TEST(Mouse, TranslateShiftsPositionsAndSamples)
{
    Mouse m;
    m.Press(Coord2d<float>(2, 3));
    m.Move(Coord2d<float>(4, 5));
    const Mouse before = m;
    m.Translate(10, -1);
    EXPECT_EQ(m.pos, Coord2d<float>(14, 4));
    EXPECT_EQ(m.pos_press, Coord2d<float>(12, 2));
    // The untouched starting samples shift too: 0, 0 becomes 10, -1, and the press sample 2, 3
    // becomes 12, 2.
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(m.history[i].x, before.history[i].x + 10);
        EXPECT_EQ(m.history[i].y, before.history[i].y - 1);
    }
    // A shift of the coordinates is no pointer movement, so the flag and the press time stay.
    EXPECT_EQ(m.moved, before.moved);
    EXPECT_EQ(m.time_press, before.time_press);
}

TEST(Mouse, EqualityIgnoresNameAndSampleWeight)
{
    Mouse a;
    Mouse b = a;
    b.SetName("other");
    b.history[1].w = 7;
    EXPECT_TRUE(a == b);
    // The smallest step in time is enough to make two states differ.
    b.time += std::chrono::nanoseconds(1);
    EXPECT_FALSE(a == b);
}

TEST(Mouse, MatrixCopyMapsEveryPositionAndKeepsTheRest)
{
    Mouse m;
    m.SetName("MouseGui");
    m.SetButton(Mouse::BUTTON_RIGHT);
    m.Press(Coord2d<float>(1, 2));
    m.Move(Coord2d<float>(3, 4));
    m.SetPosRelease(Coord2d<float>(5, 6));
    m.history[0].w = 9; // a stray third word is not carried over
    // x' = 2x - y + 10, y' = x + 3y - 5
    const QMatrix matrix(2, 1, -1, 3, 10, -5);
    // QMatrix takes m11, m12, m21, m22, dx, dy, so x' uses the first and third arguments. The
    // position 3, 4 maps to 12, 10 and the press at 1, 2 to 10, 2.
    const auto map = [](float x, float y) { return Coord2d<float>(2 * x - y + 10, x + 3 * y - 5); };

    const Mouse c(m, matrix);
    EXPECT_EQ(c.name, "MouseGui");
    EXPECT_EQ(c.pos, map(3, 4));
    EXPECT_EQ(c.pos_prev, map(1, 2));
    EXPECT_EQ(c.pos_press, map(1, 2));
    EXPECT_EQ(c.pos_release, map(5, 6));
    EXPECT_EQ(c.time, m.time);
    EXPECT_EQ(c.time_press, m.time_press);
    EXPECT_EQ(c.moved, m.moved);
    EXPECT_EQ(c.button_pressed, Mouse::BUTTON_RIGHT);
    EXPECT_EQ(c.history_limit, 4);
    ASSERT_EQ(c.history.size(), 4u);
    for (std::size_t i = 0; i < 4; ++i) {
        const Coord2d<float> p = map(m.history[i].x, m.history[i].y);
        EXPECT_EQ(c.history[i].x, p.x) << i;
        EXPECT_EQ(c.history[i].y, p.y) << i;
        EXPECT_EQ(c.history[i].w, 0.0f) << i;
    }
    // The transform form maps the same numbers.
    EXPECT_TRUE(Mouse(m, QTransform(2, 1, -1, 3, 10, -5)) == c);
}

TEST(Mouse, MatrixCopyOfALongerHistoryKeepsTheNewestFour)
{
    Mouse m;
    m.history_limit = 6;
    for (int i = 1; i <= 6; ++i)
        m.Move(Coord2d<float>(float(i), 0));
    // The identity matrix leaves the numbers alone, so the result shows the trimming: of the moves
    // to x = 1 to 6, the copy keeps 3, 4, 5 and 6.
    const Mouse c(m, QMatrix());
    ASSERT_EQ(c.history.size(), 4u);
    EXPECT_EQ(c.history.front(), Mouse::Sample(3, 0, 0));
    EXPECT_EQ(c.history.back(), Mouse::Sample(6, 0, 0));
}

TEST(Mouse, UpdateFromTakesPositionsAndButtonButNotPressTimeOrHistory)
{
    Mouse other;
    other.SetName("source");
    other.SetButton(Mouse::BUTTON_MIDDLE);
    other.Press(Coord2d<float>(7, 8));
    other.Move(Coord2d<float>(9, 10));
    other.SetPosRelease(Coord2d<float>(11, 12));
    // Set back five seconds so that the two press times cannot agree by chance when both states
    // are made within one clock tick.
    other.time_press -= std::chrono::seconds(5);

    Mouse m;
    m.Move(Coord2d<float>(1, 1));
    const auto pressTime = m.time_press;
    m.UpdateFrom(other);
    EXPECT_EQ(m.pos, Coord2d<float>(9, 10));
    // This is the receiver's own last position, not the source's 7, 8: the update moves the
    // receiver to the new point.
    EXPECT_EQ(m.pos_prev, Coord2d<float>(1, 1));
    EXPECT_TRUE(m.moved);
    EXPECT_EQ(m.pos_press, Coord2d<float>(7, 8));
    EXPECT_EQ(m.pos_release, Coord2d<float>(11, 12));
    EXPECT_EQ(m.button_pressed, Mouse::BUTTON_MIDDLE);
    EXPECT_EQ(m.time_press, pressTime);
    EXPECT_EQ(m.name, "");
    ASSERT_EQ(m.history.size(), 4u);
    // One sample is added for the update; the source's press sample 7, 8 does not come along.
    EXPECT_EQ(m.history[2], Mouse::Sample(1, 1, 0));
    EXPECT_EQ(m.history[3], Mouse::Sample(9, 10, 0));
}

TEST(Mouse, TextFormUsesTheStreamFormat)
{
    struct Case {
        float x, y;
        Mouse::EButton button;
        const char* text;
    };
    // Default stream formatting keeps six significant digits, so 1234567 turns into 1.23457e+06
    // and 3.0 loses its fraction. The digit after b is the button's enum value, 3 for the middle
    // one.
    const Case cases[] = {
        {12.5f, 3.0f, Mouse::BUTTON_LEFT, "MouseGui[12.5, 3, b1]"},
        {-0.25f, 1234567.0f, Mouse::BUTTON_NONE, "MouseGui[-0.25, 1.23457e+06, b0]"},
        {0.1f, 2.0f, Mouse::BUTTON_MIDDLE, "MouseGui[0.1, 2, b3]"},
    };
    for (const Case& c : cases) {
        Mouse m;
        m.SetName("MouseGui");
        m.SetButton(c.button);
        m.Move(Coord2d<float>(c.x, c.y));
        std::ostringstream out;
        out << m;
        EXPECT_EQ(out.str(), c.text);
    }
}

TEST(Mouse, ACopyOwnsItsHistoryAndAMovedFromStateStaysUsable)
{
    // Held on the heap so that the source can be destroyed before the copy is checked for the last
    // time.
    auto source = std::make_unique<Mouse>();
    source->SetName("source");
    source->Move(Coord2d<float>(3, 4));
    source->Move(Coord2d<float>(5, 6));
    Mouse copy = *source;
    EXPECT_EQ(copy.name, "source");
    EXPECT_EQ(copy.history, source->history);
    copy.Move(Coord2d<float>(7, 8));
    EXPECT_EQ(source->history.back(), Mouse::Sample(5, 6, 0));
    // Saved before the move, which leaves the source with a fresh history.
    const std::deque<Mouse::Sample> kept = source->history;

    Mouse moved = std::move(*source);
    EXPECT_EQ(moved.name, "source");
    EXPECT_EQ(moved.history, kept);
    EXPECT_EQ(moved.pos, Coord2d<float>(5, 6));
    // The source: no name, a fresh history of its limit, its other values as they were; it still updates.
    EXPECT_TRUE(source->name.empty());
    EXPECT_EQ(source->history, std::deque<Mouse::Sample>(4, Mouse::Sample()));
    EXPECT_EQ(source->pos, Coord2d<float>(5, 6));
    EXPECT_EQ(source->history_limit, 4);
    source->Move(Coord2d<float>(9, 9));
    EXPECT_EQ(source->history.size(), 4u);
    EXPECT_EQ(source->history.back(), Mouse::Sample(9, 9, 0));
    source.reset();
    EXPECT_EQ(copy.history.back(), Mouse::Sample(7, 8, 0));

    // Move assignment has to leave its source with a full history as well, just as move
    // construction does.
    Mouse assigned;
    assigned = std::move(moved);
    EXPECT_EQ(assigned.history, kept);
    EXPECT_EQ(moved.history.size(), 4u);
}
