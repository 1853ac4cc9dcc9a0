#pragma once

#include <QString>

// Makes text safe inside the artwork description: the five XML special characters become entities.
// Characters XML 1.0 cannot hold (controls other than tab, line feed and carriage return, lone
// surrogates, U+FFFE and U+FFFF) are dropped, so a layer name cannot make the file unreadable.
QString xml_encode_entities(const QString& text);
// The five entities back to their characters ("&amp;" last, so "&amp;lt;" gives "&lt;").
QString xml_decode_entities(const QString& text);
