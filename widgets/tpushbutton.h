#pragma once

#include <QPushButton>

#include <memory>

// The application's push button: a flat button drawn from three colour sets (normal, hovered,
// pressed) or from pictures.
class TPushButton : public QPushButton
{
    Q_OBJECT

public:
    enum ButtonStyle {
        Normal = 0,  // white with a grey border that turns green under the mouse
        Primary = 1, // filled orange
    };
    Q_ENUM(ButtonStyle)

    explicit TPushButton(QWidget *parent = nullptr);
    TPushButton(const QString &text, QWidget *parent = nullptr);
    TPushButton(ButtonStyle style, QWidget *parent = nullptr);
    TPushButton(const QString &text, ButtonStyle style, QWidget *parent = nullptr);
    ~TPushButton() override;

    ButtonStyle buttonStyle() const;
    // Takes the radius and colours of the style; any value but Normal or Primary is ignored.
    void setButtonStyle(ButtonStyle style);
    void setRoundedCorner(int radius);

    // An empty hover colour takes the normal one, an empty pressed colour the hover one.
    void setBorderColor(const QString &normal, const QString &hover = QString(), const QString &pressed = QString());
    void setBackgroundColor(const QString &normal, const QString &hover = QString(),
                            const QString &pressed = QString());
    void setTextColor(const QString &normal, const QString &hover = QString(), const QString &pressed = QString());

    // Draws the button from resource pictures instead of colours. With only a normal picture
    // the button greys its background when hovered or pressed.
    void setImages(const QString &normal, const QString &hover = QString(), const QString &pressed = QString(),
                   const QString &disabled = QString());

    void setBold(bool bold);
    void setFontPointSize(int pointSize);

signals:
    void doubleClicked();

protected:
    void mouseDoubleClickEvent(QMouseEvent *event) override;

private:
    class TPushButtonImpl;
    std::unique_ptr<TPushButtonImpl> m_impl;
};
