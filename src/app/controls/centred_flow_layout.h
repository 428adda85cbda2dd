#pragma once

#include <QLayout>
#include <QList>

// Lays its items out in rows that wrap when the width runs out; each row is centred (or starts
// at the left edge), and items and rows are spacing apart.
class CentredFlowLayout final : public QLayout
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CentredFlowLayout)

public:
    CentredFlowLayout(QWidget *parent, int spacing);
    ~CentredFlowLayout() override;

    // Rows start at the left edge instead of the middle.
    void setRowsCentred(bool centred) { m_centred = centred; }

    void addItem(QLayoutItem *item) override;
    int count() const override;
    QLayoutItem *itemAt(int index) const override;
    QLayoutItem *takeAt(int index) override;
    Qt::Orientations expandingDirections() const override;
    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSize() const override;
    void setGeometry(const QRect &rect) override;

private:
    // The height the rows take in rect's width; with place, the items are put there.
    int arrange(const QRect &rect, bool place) const;

    QList<QLayoutItem *> m_items;
    int m_gap = 0;
    bool m_centred = true;
};
