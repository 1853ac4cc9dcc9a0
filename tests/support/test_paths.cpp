// The project's folder and the build's folder of pictures for a person, compiled into this one unit only:
// as definitions in every test unit, these absolute paths made each a compiler-cache miss in a checkout in
// another folder. TAVRINE_OWN_UNIT: the definitions are this file's alone.
#include "support/test_support.h"

namespace test_support {

QString source_path(const QString& relative)
{
    return QStringLiteral(TAVRINE_SOURCE_DIR "/") + relative;
}

QString test_output_path()
{
    return QStringLiteral(TAVRINE_TEST_OUTPUT_DIR);
}

QString program_build_path()
{
    return QStringLiteral(TAVRINE_PROGRAM_DIR);
}

} // namespace test_support
