/*
 * Supplies an embed of known size whose use the controller tests can count. BoxBuilder hands its
 * BoxLog pointer on to the views it builds, so builder and views write to the same log. The log is
 * borrowed, not owned: it must outlive the builder and any view still held by a controller.
 */
#pragma once

#include "richtext/embed_builder.h"

#include <QPainter>

// A builder for tests: draws embeds of type "box" as a 40 x 20 box and records what happens.
struct BoxLog
{
    int builds = 0;
    int paints = 0;
    QList<int> taps;
};

class BoxView final : public richtext::EmbedView
{
public:
    explicit BoxView(BoxLog *log)
        : m_log(log)
    {}
    QSizeF size() const override { return {40, 20}; }
    void paint(QPainter *painter, const QRectF &rect) const override
    {
        // Possible in a const method because the log is reached through a pointer and is not part
        // of the view.
        ++m_log->paints;
        painter->fillRect(rect, Qt::darkCyan);
    }
    Qt::CursorShape cursorShape() const override { return Qt::PointingHandCursor; }
    void tap(const richtext::EmbedContext &context) override
    {
        m_log->taps.append(context.position);
    }

private:
    BoxLog *m_log;
};

class BoxBuilder final : public richtext::EmbedBuilder
{
public:
    explicit BoxBuilder(BoxLog *log)
        : m_log(log)
    {}
    QString key() const override { return QStringLiteral("box"); }
    std::shared_ptr<richtext::EmbedView> build(const richtext::EmbedContext &context) const override
    {
        ++m_log->builds;
        // An embed with the data "throw" makes the build fail on purpose. The attempt has already
        // been counted in builds by then.
        if (context.embed.dataText() == QLatin1String("throw")) {
            throw std::runtime_error("bad box");
        }
        return std::make_shared<BoxView>(m_log);
    }
    QString toPlainText(const richtext::Embed &) const override { return QStringLiteral("<box>"); }

private:
    BoxLog *m_log;
};
