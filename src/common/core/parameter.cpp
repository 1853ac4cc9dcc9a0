/*
 * Supplies the non-template part of the parameter model: the base class's behaviour, plus the
 * value-to-text conversions that the layer templates call. Base operations that need a value
 * throw, so a concrete class must override the ones it uses. Notifications go through the untyped
 * callback list together with a liveness token, which the destructor ends so that posted calls can
 * tell their parameter is gone. Comparison casts both sides down to the concrete class for the
 * kind. The text parsers fill local variables first and assign the caller's variable only after
 * success.
 */
#include "core/parameter.h"

#include "core/dbg.h"
#include "core/parameter_types.h"

#include <iomanip>
#include <limits>
#include <locale>
#include <sstream>

namespace ParameterType {
const char* PrintName(int type)
{
    switch (type) {
    case ParameterInt:
        return "INT";
    case ParameterFloat:
        return "FLOAT";
    case ParameterBool:
        return "BOOL";
    case ParameterEnum:
        return "ENUM";
    case ParameterString:
        return "STRING";
    case ParameterColor:
        return "COLOR";
    case ParameterCoord2i:
        return "COORD2I";
    case ParameterCoord2f:
        return "COORD2F";
    default:
        return "!!!UNKNOWN_TYPE!!!";
    }
}
} // namespace ParameterType

void parameter_warning(const std::string& text)
{
    print_warning(text);
}

// ---------------------------------------------------------------------------------------------- Parameter

Parameter::Parameter(ParameterType::Enum type, int id, const std::string& name)
    : mId(id), mType(type), mName(name), mAlive(std::make_shared<char>(0))
{
}

// The copy needs a token of its own: with a shared one, a living copy would keep the token valid
// after the source died, and calls posted with the source's pointer would still run.
Parameter::Parameter(const Parameter& other)
    : mId(other.mId), mType(other.mType), mName(other.mName), mCallbacks(other.mCallbacks),
      mAlive(std::make_shared<char>(0))
{
}

Parameter::~Parameter()
{
    // The layer destructors have usually ended the token already; resetting it again does nothing.
    Kill();
}

namespace {
// Being noreturn lets the stubs with a return type end without a return statement.
[[noreturn]] void not_overridden(const char* op)
{
    throw std::runtime_error(std::string("Parameter::") + op + "() should be overriden by a derived class!");
}
} // namespace

bool Parameter::Changed() const
{
    not_overridden("Changed");
}
bool Parameter::UpdateTargetVar()
{
    not_overridden("UpdateTargetVar");
}
void Parameter::CopyValueFrom(Parameter*)
{
    not_overridden("CopyValueFrom");
}
void Parameter::ResetOnChange()
{
    not_overridden("ResetOnChange");
}
void Parameter::SetValueFrom(Parameter*)
{
    not_overridden("SetValueFrom");
}
bool Parameter::HasSameValueAs(Parameter*) const
{
    not_overridden("HasSameValueAs");
}
std::string Parameter::ValueToString() const
{
    not_overridden("ValueToString");
}
bool Parameter::ValueFromString(const std::string&)
{
    not_overridden("ValueFromString");
}

void Parameter::RemoveAllCallbacks()
{
    mCallbacks.Clear();
}

void Parameter::NotifyChanged()
{
    // Held locally because an observer called directly may destroy this parameter, and mAlive with
    // it. No comparison is made here; the value layer's override first checks that the value has
    // changed.
    const std::weak_ptr<void> alive = mAlive;
    mCallbacks.ProcessGuarded(alive, "", this);
}

// While blocked, the value layer leaves mValueOnChange alone, so a change made meanwhile is still
// reported by the first NotifyChanged after unblocking, if the value still differs.
void Parameter::BlockCallbacks(bool block)
{
    mCallbacks.SetBlocked(block);
}

Callbacks<Parameter*>::CallbackWeakPtr
Parameter::AddCallback(QThread* thread, const std::function<void(Parameter*)>& function, bool call_now)
{
    return mCallbacks.AddAndExecuteGuarded(mAlive, "", thread, function, call_now, this);
}

namespace {
// The casts are tested because mType is just a constructor argument and does not prove the class;
// a failed cast counts as unequal.
template <class L> bool same_leaf_values(const Parameter* a, const Parameter* b)
{
    auto* x = dynamic_cast<const L*>(a);
    auto* y = dynamic_cast<const L*>(b);
    return x && y && x->GetValue() == y->GetValue();
}
// Compares control values after rounding to each parameter's own step, not the stored values. With
// step 1, mapped values 3.2 and 3.4 both become 3 and are equal here, although HasSameValueAs may
// tell them apart.
template <class L> bool same_stepped(const Parameter* a, const Parameter* b)
{
    auto* x = dynamic_cast<const L*>(a);
    auto* y = dynamic_cast<const L*>(b);
    return x && y && x->GetSteppedValueOut() == y->GetSteppedValueOut();
}
} // namespace

bool Parameter::IsEqualTo(Parameter* other) const
{
    if (!other || other->mType != mType)
        return false;
    switch (mType) {
    case ParameterType::ParameterInt:
        return same_stepped<::ParameterInt>(this, other);
    case ParameterType::ParameterFloat:
        return same_stepped<::ParameterFloat>(this, other);
    case ParameterType::ParameterBool:
        return same_leaf_values<::ParameterBool>(this, other);
    case ParameterType::ParameterEnum:
        return same_leaf_values<::ParameterEnum>(this, other);
    case ParameterType::ParameterString:
        return same_leaf_values<::ParameterString>(this, other);
    case ParameterType::ParameterColor:
        return same_leaf_values<::ParameterColor>(this, other);
    case ParameterType::ParameterCoord2i:
        return same_leaf_values<::ParameterCoord2i>(this, other);
    case ParameterType::ParameterCoord2f:
        return same_leaf_values<::ParameterCoord2f>(this, other);
    default:
        return false;
    }
}

// Writes the common prefix; the value layers call this first and then append their own fields.
std::ostream& Parameter::Print(std::ostream& out) const
{
    return out << "id:" << mId << " name:" << mName << " type:" << ParameterType::PrintName(mType);
}

std::ostream& print_parameter_values(std::ostream& out, const Parameter& parameter)
{
    return parameter.Print(out);
}

std::ostream& operator<<(std::ostream& out, const Parameter& parameter)
{
    return parameter.Print(out);
}

// ------------------------------------------------------------------------------------- value helpers

namespace parameter_values {

namespace {

// The classic locale keeps a global locale from adding digit grouping or a decimal comma, which
// the readers would not accept.
std::ostringstream make_out()
{
    std::ostringstream os;
    os.imbue(std::locale::classic());
    return os;
}

std::istringstream make_in(const std::string& text)
{
    std::istringstream is(text);
    is.imbue(std::locale::classic());
    return is;
}

// The width applies to the next field only, so it is repeated for each channel, and the int casts
// print numbers instead of characters. Channels 255, 0, 16, 255 give "(255,  0, 16,255)".
void write_color(std::ostream& os, const ColorA<unsigned char>& c)
{
    os << "(" << std::setw(3) << int(c.r) << "," << std::setw(3) << int(c.g) << "," << std::setw(3)
       << int(c.b) << "," << std::setw(3) << int(c.a) << ")";
}

// One channel: a decimal int within 0..255.
bool read_channel(std::istream& is, unsigned char& out)
{
    int v = 0;
    if (!(is >> v))
        return false;
    if (v < 0 || v > 255)
        return false;
    out = static_cast<unsigned char>(v);
    return true;
}

// Reads two numbers: "x y" (white space between) or the written form "[x, y]".
template <class N> bool read_point(const std::string& text, N& x, N& y)
{
    std::istringstream is = make_in(text);
    is >> std::ws;
    // "[3, 4]" and "3 4" both give 3 and 4, but "3, 4" fails because the comma stops the second
    // number. The closing bracket is not checked. On failure x may already be overwritten, so
    // callers pass locals.
    if (is.peek() == '[') {
        is.get();
        if (!(is >> x))
            return false;
        is >> std::ws;
        if (is.get() != ',')
            return false;
        return bool(is >> y);
    }
    return bool(is >> x >> y);
}

} // namespace

std::ostream& print(std::ostream& os, int v)
{
    return os << v;
}
std::ostream& print(std::ostream& os, float v)
{
    return os << double(v);
}
std::ostream& print(std::ostream& os, bool v)
{
    return os << (v ? 1 : 0);
}
std::ostream& print(std::ostream& os, const std::string& v)
{
    return os << v;
}
std::ostream& print(std::ostream& os, const ColorA<unsigned char>& v)
{
    // Width settings apply to each field only; the caller's stream flags stay otherwise.
    std::ostringstream tmp = make_out();
    write_color(tmp, v);
    return os << tmp.str();
}
std::ostream& print(std::ostream& os, const Coord2d<int>& v)
{
    return os << "[" << v.x << ", " << v.y << "]";
}
std::ostream& print(std::ostream& os, const Coord2d<float>& v)
{
    return os << "[" << double(v.x) << ", " << double(v.y) << "]";
}

std::string to_text(int v)
{
    std::ostringstream os = make_out();
    os << v;
    return os.str();
}
std::string to_text(float v)
{
    std::ostringstream os = make_out();
    os << double(v);
    return os.str();
}
std::string to_text(bool v)
{
    return v ? "1" : "0";
}
std::string to_text(const std::string& v)
{
    return v;
}
std::string to_text(const ColorA<unsigned char>& v)
{
    std::ostringstream os = make_out();
    write_color(os, v);
    return os.str();
}
std::string to_text(const Coord2d<int>& v)
{
    std::ostringstream os = make_out();
    print(os, v);
    return os.str();
}
std::string to_text(const Coord2d<float>& v)
{
    std::ostringstream os = make_out();
    print(os, v);
    return os.str();
}

// Leading white space is skipped and text after the number is ignored, so "12abc" gives 12 and
// "3.7" gives 3. A number beyond the int range fails.
bool from_text(const std::string& text, int& v)
{
    std::istringstream is = make_in(text);
    int x = 0;
    if (!(is >> x))
        return false;
    v = x;
    return true;
}

bool from_text(const std::string& text, float& v)
{
    std::istringstream is = make_in(text);
    float x = 0;
    if (!(is >> x))
        return false;
    // Keeps infinity and NaN from entering a parameter through its text.
    if (!std::isfinite(x))
        return false;
    v = x;
    return true;
}

bool from_text(const std::string& text, bool& v)
{
    std::istringstream is = make_in(text);
    long long x = 0;
    if (!(is >> x))
        return false;
    // Words such as "true" have already failed as numbers; "2" is rejected here.
    if (x != 0 && x != 1)
        return false;
    v = (x == 1);
    return true;
}

bool from_text(const std::string& text, std::string& v)
{
    v = text; // the whole text, unchanged: a name like "Layer 1" must survive
    return true;
}

bool from_text(const std::string& text, ColorA<unsigned char>& v)
{
    // Text before the first parenthesis is skipped.
    const auto open = text.find('(');
    if (open == std::string::npos)
        return false;
    std::istringstream is = make_in(text.substr(open + 1));
    ColorA<unsigned char> c;
    if (!read_channel(is, c.r))
        return false;
    for (unsigned char* channel : {&c.g, &c.b, &c.a}) {
        // Drops everything through the next comma. If none is left, as in "(1,2,3)", the stream
        // reaches its end and the next channel read fails, leaving v untouched.
        is.ignore(std::numeric_limits<std::streamsize>::max(), ',');
        if (!is || !read_channel(is, *channel))
            return false;
    }
    v = c;
    return true;
}

bool from_text(const std::string& text, Coord2d<int>& v)
{
    int x = 0, y = 0;
    if (!read_point(text, x, y))
        return false;
    v = Coord2d<int>(x, y);
    return true;
}

bool from_text(const std::string& text, Coord2d<float>& v)
{
    float x = 0, y = 0;
    if (!read_point(text, x, y) || !std::isfinite(x) || !std::isfinite(y))
        return false;
    v = Coord2d<float>(x, y);
    return true;
}

int float_to_int_trunc(double x)
{
    // Only NaN differs from itself. It must be caught here, since it would pass both range tests
    // below and reach the cast.
    if (!(x == x))
        return 0;
    // Casting a value outside the int range is undefined, so both ends saturate first. The
    // parameter is a double because a float cannot hold 2147483647 exactly.
    if (x >= 2147483647.0)
        return std::numeric_limits<int>::max();
    if (x <= -2147483648.0)
        return std::numeric_limits<int>::min();
    return static_cast<int>(x);
}

// Rounding comes first, so 2.5 gives 3 and -2.5 gives -3; NaN and infinities pass through
// std::round and are handled by the truncation.
int float_to_int_round(double x)
{
    return float_to_int_trunc(std::round(x));
}

} // namespace parameter_values
