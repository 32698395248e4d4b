#pragma once

// What the widgets module offers the Linux layer, resolved by name once it is loaded.

class QGuiApplication;

#define NOCTEN_WIDGETS_EXPORT __attribute__((visibility("default")))

enum { nocten_alert_warning = 0, nocten_alert_informational = 1, nocten_alert_critical = 2 };

extern "C" {
// A QApplication, which alerts need.
using nocten_widgets_application_fn = QGuiApplication* (*)(int* argc, char** argv);
// Runs an alert modally; the index of the button chosen, or -1 when aborted.
using nocten_widgets_run_alert_fn = int (*)(int style, const char* message, const char* informative,
                                            const char* const* buttons, int buttonCount);
using nocten_widgets_abort_modal_fn = void (*)();
}
