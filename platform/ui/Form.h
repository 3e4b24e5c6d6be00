#pragma once

#include <QWidget>

#include <functional>

enum class TCloseAction { caNone, caHide, caFree, caMinimize };

// A top-level window with the form events. Every handler runs inside
// Application::guard, so no exception reaches Qt's event loop.
//
// OnActivate fires once per window, after it is first shown and painted: as
// soon as the window system has exposed the window and its first paint has
// gone to the screen, or, when the window is not exposed within
// ActivateWaitMs of its showing (a window system that never shows it), once
// that wait is over. A handler that keeps the event loop waiting (an
// unattended run) so works in a window that shows. Activations (after a
// message box, a switch between programs) never fire it.
class TForm : public QWidget
{
    Q_OBJECT

public:
    // How long OnActivate waits at most for the window to be exposed.
    static constexpr int ActivateWaitMs = 1000;

    explicit TForm(QWidget *parent = nullptr);

    std::function<void(QObject *sender)> OnCreate;
    std::function<void(QObject *sender)> OnActivate;
    std::function<void(QObject *sender, TCloseAction &action)> OnClose;

    // Fires OnCreate; called once by whoever creates the form.
    void fireCreate();

    // Carries out the pending repaint at once, without the event loop.
    void Update();

protected:
    bool eventFilter(QObject *watched, QEvent *e) override;
    void showEvent(QShowEvent *e) override;
    void closeEvent(QCloseEvent *e) override;

private:
    void fireActivateOnce();

    bool m_activateFired = false;
    bool m_activatePending = false;
};
