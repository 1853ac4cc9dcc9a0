/*
 * Checks how Mouse keeps its current, previous and press positions together with a history of four
 * samples, oldest first. Move and Press each set the position and append a sample, while the plain
 * setters leave position, history and time alone.
 */
#include "input/mouse.h"

#include <gtest/gtest.h>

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
    ASSERT_EQ(m.history.size(), 4u);
    // One move has pushed out one of the four starting samples, so the new one is last and the
    // others are still at the origin.
    EXPECT_EQ(m.history[2], Mouse::Sample(0, 0, 0));
    EXPECT_EQ(m.history[3], Mouse::Sample(5, 7, 0));

    // The same position again: not moved, yet a sample is appended and the oldest dropped.
    m.history[0] = Mouse::Sample(-1, -1, 0);
    m.Move(Coord2d<float>(5, 7));
    EXPECT_FALSE(m.moved);
    ASSERT_EQ(m.history.size(), 4u);
    // The sample marked with -1 was the oldest and is gone, so the history shifts even when the
    // position does not change.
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
    EXPECT_EQ(m.pos_prev, Coord2d<float>(1, 2));
    EXPECT_EQ(m.history.back(), Mouse::Sample(10, 20, 0));

    // The copy holds the state before the two setters, which must not count as a movement.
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
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(m.history[i].x, before.history[i].x + 10);
        EXPECT_EQ(m.history[i].y, before.history[i].y - 1);
    }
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
    // Time does take part in equality: a single nanosecond is enough to make two states differ.
    b.time += std::chrono::nanoseconds(1);
    EXPECT_FALSE(a == b);
}
