#ifndef GROUPFORM_H
#define GROUPFORM_H

#include <QList>
#include <QMap>
#include <QString>
#include <QVariantMap>
#include <QWidget>

class QHBoxLayout;
class QStandardItem;
class QStandardItemModel;
class QTableView;

namespace Ui {
class GroupForm;
}

// One status group in a checkable group box: rows of lamps for a switch group,
// a table of values for a table group. Turns the user's ticks into sigChecked.
class GroupForm : public QWidget
{
    Q_OBJECT
public:
    explicit GroupForm(QWidget* parent = nullptr);
    ~GroupForm() override;

    // Draws or refreshes the whole group (every table row).
    void BuildGroup(const QVariantMap& map, bool clear);
    // Draws or refreshes after a reply; of a table only row nRow (none for -1).
    void UpdateGroup(const QVariantMap& map, bool clear, int nRow);
    void ClearGroup();
    // The lamp rows of mapOld's switch items take the names of the same items
    // in mapNew (the group drawn anew in another language).
    void RenameRows(const QVariantMap& mapOld, const QVariantMap& mapNew);

    QTableView* TableView() const { return m_pTableView; }
    const QMap<QString, QList<QWidget*>>& LampMap() const { return m_mapLamps; }
    QVariantMap GroupInfo() const { return m_mapGroupInfo; }

    static QString LampStyle(bool bOn);

signals:
    void sigChecked(bool checked, QVariantMap map);

private slots:
    void OnBoxClicked(bool checked);
    void OnItemChanged(QStandardItem* pItem);

private:
    void DrawGroup(const QVariantMap& map, bool clear, bool bAllRows, int nRow);
    void DrawTable(const QVariantMap& mapData, bool bAllRows, int nRow);
    void DrawSwitch(const QVariantMap& mapItem);

    Ui::GroupForm* ui;
    QTableView* m_pTableView = nullptr;
    QStandardItemModel* m_pModel = nullptr;
    QMap<QString, QList<QWidget*>> m_mapLamps;
    QList<QHBoxLayout*> m_listRows;
    QVariantMap m_mapGroupInfo;
    bool m_bBoxChecked = true;
    bool m_bFilling = false; // cells written by a refresh are not user ticks
};

#endif // GROUPFORM_H
