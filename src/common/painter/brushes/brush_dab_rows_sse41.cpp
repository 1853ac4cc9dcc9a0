// The SSE4.1 build of the dab row loops (the program's own instruction set).

#include "painter/brushes/brush_dab_rows.h"

#define TAVRINE_DAB_ROWS_NS dab_rows_sse41
#include "painter/brushes/brush_dab_rows_impl.h"

const DabRows& dab_rows()
{
    return dab_rows_sse41::kRows;
}
