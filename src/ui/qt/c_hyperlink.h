// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <QAbstractButton>
#include <QFont>
#include <QString>
#include <QUrl>

#include "ui/message_box.h"
#include "ui/qt/link_opener.h"

namespace tavelin::ui::qt {

// A text link: always underlined, one colour each for normal, hovered and visited, the hand
// cursor, and activation by mouse click or by the release of Space or Enter. The keys never
// reach the dialog, so Enter on the link opens it instead of closing the dialog.
class CHyperlink final : public QAbstractButton {
    Q_OBJECT

  public:
    explicit CHyperlink(QWidget* parent = nullptr, LinkOpener opener = DesktopLinkOpener());

    void SetURL(const QString& url) { m_url = url; }
    [[nodiscard]] const QString& URL() const { return m_url; }
    void SetAlignStyle(Qt::Alignment horizontal);

    // The plain font from a face, a pixel height, italic and bold.
    void SetLinkFont(const QString& face, int heightPx, bool italic, bool bold);
    // The plain font from a face and a size in tenths of a point, upright and normal weight.
    void SetLinkPointFont(const QString& face, int tenthsOfPoint);
    [[nodiscard]] const QFont& LinkFont() const { return m_fontNormal; }

    // Resizes to the text plus 6 px on every side; centring keeps the control's centre on
    // that axis. Returns the new size.
    QSize SizeToContent(bool vCenter, bool hCenter);

    [[nodiscard]] bool IsVisited() const { return m_bVisited; }
    [[nodiscard]] bool IsHovered() const { return m_bHover; }
    [[nodiscard]] ColorRef CurrentTextColor() const;
    [[nodiscard]] QSize sizeHint() const override;

    // Take the parent's font at the first painting instead of the link font.
    bool m_bUseParentFont = true;
    ColorRef m_clrNormal = Rgb(0, 102, 204);
    ColorRef m_clrHover = Rgb(0, 102, 204);
    ColorRef m_clrVisited = Rgb(128, 0, 128);

  protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;

  private:
    static constexpr int kTextMarginPx = 6;

    void Activate();
    void SettleFont();
    [[nodiscard]] QFont DrawingFont() const;
    [[nodiscard]] QSize TextExtent() const;

    LinkOpener m_opener;
    QString m_url;
    QFont m_fontNormal;
    Qt::Alignment m_alignment = Qt::AlignLeft;
    bool m_bFontInit = false;
    bool m_bAlwaysUnderline = true;
    bool m_bHover = false;
    bool m_bVisited = false;
    bool m_bKeyDown = false;
};

}  // namespace tavelin::ui::qt
