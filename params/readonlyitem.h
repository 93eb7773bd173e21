#pragma once

#include <QStandardItem>

// A table cell the user can select but not edit: the parameter tables show
// values read from the drive this way.
inline QStandardItem* NewReadOnlyItem(const QString& strText)
{
    auto* pItem = new QStandardItem(strText);
    pItem->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled);
    return pItem;
}
