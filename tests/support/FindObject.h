#pragma once

#include <QObject>
#include <QString>

namespace nocten::test {

// Searches an object's children and, for an item, its child items (Repeater's delegates have no
// QObject parent), depth first.
QObject* findObject(QObject* root, const QString& objectName);

}  // namespace nocten::test
