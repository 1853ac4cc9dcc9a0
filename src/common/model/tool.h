#pragma once

#include <QObject>
#include <QString>

// The identifiers by which tools are selected and stored. The underlying type is fixed so that stored
// values outside 0..22 stay well-defined.
struct ToolId {
    enum Enum : int {
        NONE = 0,
        ERASER = 1,
        VORLE = 2,
        FILL = 3,
        CORONA = 4,
        SIMPLE = 5,
        PICK_COLOR = 6,
        AQUARELLE_PAINT_WATERCOLOR = 7,
        AQUARELLE_PAINT_ACRYLIC = 8,
        AQUARELLE_PAINT_INK = 9,
        AQUARELLE_PAINT_PENCIL = 10,
        AQUARELLE_PAINT_PASTEL = 11,
        AQUARELLE_PAINT_MARKER = 12,
        AQUARELLE_PAINT_AIRBRUSH = 13,
        AQUARELLE_SMUDGE = 14,
        AQUARELLE_ERASER = 15,
        AQUARELLE_BLEND = 16,
        AQUARELLE_BLOW = 17,
        AQUARELLE_WET = 18,
        AQUARELLE_DRY = 19,
        TRANSFORM = 20,
        SELECTION = 21,
        EDIT_VECTOR = 22,
    };
    static constexpr int kCount = 23;

    // The stored identifier ("ERASER", ...); a null string outside 0..22.
    static QString ToString(Enum id);
    // Exact, case-sensitive match in table order; NONE when nothing matches.
    static Enum FromString(const QString& text);
    // True for the seven watercolour paint tools, 7 to 13.
    static bool IsAquarellePaint(Enum id);
};

// The base of every tool; carries the identifier of the tool it is.
class Tool : public QObject {
    Q_OBJECT

public:
    explicit Tool(ToolId::Enum id);
    ~Tool() override;

    ToolId::Enum GetToolId() const { return mToolId; }
    // The tool became current or stopped being current (the tools that hand the pointer to an editor
    // of the canvas act on it; brushes do nothing).
    virtual void Activate() {}
    virtual void Deactivate() {}
    // Deactivate for a next tool that is lent (a hold key: this one comes back when it is let go) or not.
    virtual void DeactivateFor(bool lent)
    {
        (void)lent;
        Deactivate();
    }
    // Whether leaving this tool now would change what takes the window's pointer (its leave has work to
    // do there). Asked at the choice, in either thread.
    virtual bool LeavingMovesPointer() const { return false; }
    // Whether this current tool holds unfinished work that the next tool would take as it stands; the
    // tool manager then keeps this one.
    virtual bool KeepsWorkFrom(ToolId::Enum /*next*/) { return false; }

    // The translated display name; a null string outside 0..22.
    static QString GetToolName(ToolId::Enum id);

protected:
    const ToolId::Enum mToolId;
};
