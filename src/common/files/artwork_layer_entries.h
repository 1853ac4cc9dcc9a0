#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <map>

class QDomElement;

// The layer entries of an artwork archive (".tav") as the loader hands them to the layers: the number N
// of "layer<N><suffix>" (found anywhere in the name) is the layer's position, unless a number reaches the
// count of layers read, which marks an older file whose numbers count layers never stored: then each
// number is taken by its rank. The check before opening and the loader number them alike.
namespace artwork_layer_entries {

// Number and suffix of a layer entry; false for the description, the paper, names without the pattern
// and numbers beyond an int (which would otherwise alias layer 0).
bool parse(const QString& name, int* number, QString* suffix);

// The layer position each number found among the names stands for.
std::map<int, int> positions(const QStringList& names, int layerCount);

// Whether the loader makes a layer of this element of "layers" (fluid, vector or corona, any case).
bool is_read_layer(const QDomElement& e);

// Why the archive can't open as its description says, or empty: a layer the description makes that has
// no picture in the archive, named by the entry it names. Translated.
QString missing_picture(const QString& path, const QByteArray& xml);

} // namespace artwork_layer_entries
