#pragma once

#include "actions/action.h"
#include "core/user_messages.h"

#include <QString>
#include <QStringList>

#include <algorithm>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace actions_test {

// The document a test action edits: one number per key, a log of the calls and the live action count.
struct Document {
    std::vector<int> values = std::vector<int>(8, 0);
    std::vector<std::string> log;
    int alive = 0;
    std::uint64_t aliveBytes = 0;
    // The most the live actions held while an undo or redo ran, its exchange's peak included.
    std::uint64_t peakBytes = 0;
};

// Adds delta to values[key]. Mergeable with a following action of the same key (the deltas add up);
// a sum of zero has no changes. Can be told to throw from Undo or Redo.
class AddToValue : public Action {
public:
    AddToValue(Document& doc, int key, int delta, std::string name = std::string(), std::uint64_t bytes = 1)
        : Action(ActionType::ACTION_CHANGE_PARAMETER), mDoc(doc), mKey(key), mDelta(delta),
          mName(name.empty() ? std::to_string(key) + ":" + std::to_string(delta) : name), mBytes(bytes)
    {
        ++mDoc.alive;
        mDoc.aliveBytes += mBytes;
        mDoc.values[std::size_t(key)] += delta;
    }
    ~AddToValue() override
    {
        --mDoc.alive;
        mDoc.aliveBytes -= mBytes;
    }

    void Undo() override
    {
        if (throwOnUndo)
            throw std::runtime_error("undo of " + mName + " failed");
        mDoc.peakBytes = std::max(mDoc.peakBytes, mDoc.aliveBytes + exchangeBytes);
        mDoc.values[std::size_t(mKey)] -= mDelta;
        mDoc.log.push_back("undo " + mName);
    }
    void Redo() override
    {
        if (throwOnRedo)
            throw std::runtime_error("redo of " + mName + " failed");
        mDoc.peakBytes = std::max(mDoc.peakBytes, mDoc.aliveBytes + exchangeBytes);
        mDoc.values[std::size_t(mKey)] += mDelta;
        mDoc.log.push_back("redo " + mName);
    }
    void OnAdded() const override {}
    ActionType::Enum GetType() const override { return mType; }
    int GetLayerId() const override { return -1; }
    bool CanMerge(const Action* other) const override
    {
        const auto* o = dynamic_cast<const AddToValue*>(other);
        return mergeable && o && o->mKey == mKey;
    }
    void Merge(Action* other) override { mDelta += static_cast<AddToValue*>(other)->mDelta; }
    bool HasChanges() const override { return mDelta != 0; }
    std::size_t GetDataSize() const override { return std::size_t(double(mBytes) * countedShare); }
    std::size_t GetKeepBytes() const override { return keepBytes; }
    std::size_t GetExchangeBytes() const override { return exchangeBytes; }

    bool mergeable = false;
    // The share of its bytes it says it holds: 0 counts nothing, 1 all of them.
    double countedShare = 0.0;
    // What keeping it, and what its undo or redo, takes beyond its bytes.
    std::uint64_t keepBytes = 0;
    std::uint64_t exchangeBytes = 0;
    bool throwOnUndo = false;
    bool throwOnRedo = false;

private:
    Document& mDoc;
    int mKey;
    int mDelta;
    std::string mName;
    std::uint64_t mBytes;
};

// Collects the message boxes shown while it lives.
class MessageCatcher {
public:
    MessageCatcher()
    {
        mPrevious = set_user_message_presenter(
            [this](UserMessageKind::Enum, const QString& text) { messages.push_back(text); });
    }
    ~MessageCatcher() { set_user_message_presenter(mPrevious); }

    QStringList messages;

private:
    UserMessagePresenter mPrevious;
};

} // namespace actions_test
