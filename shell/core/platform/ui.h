#pragma once
// The window, its views, alerts, sheets and panels. Main thread only.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "shell/core/dialogs.h"

namespace tavorin::shell {

class WebView;
struct WebViewConfiguration;

struct Size {
  double width = 0;
  double height = 0;
  friend bool operator==(const Size&, const Size&) = default;
};

struct Rect {
  double x = 0;
  double y = 0;
  double width = 0;
  double height = 0;
  friend bool operator==(const Rect&, const Rect&) = default;
};

// A colour in the calibrated RGB space.
struct Color {
  double red = 0;
  double green = 0;
  double blue = 0;
  double alpha = 1;
  friend bool operator==(const Color&, const Color&) = default;
};

class View {
 public:
  virtual ~View() = default;
};

class Label {
 public:
  virtual ~Label() = default;
  virtual void setStringValue(const std::string& text) = 0;
};

class Spinner {
 public:
  virtual ~Spinner() = default;
  virtual void startAnimation() = 0;
  virtual void stopAnimation() = 0;
};

// The Welcome view, top to bottom, every item centred horizontally: the icon,
// the title label, the status label (wrapping, centred text) and a spinning
// progress indicator of default size. Distances are in points.
struct WelcomeLayout {
  Color background{0.06, 0.075, 0.1, 1.0};
  std::string iconImageName = "AppIcon";  // empty view when the bundle lacks it
  double iconTop = 100;
  double iconSize = 100;  // width and height
  std::string title;      // one line, system font, bold
  double titleFontSize = 30;
  Color titleColor{1.0, 1.0, 1.0, 1.0};
  double titleGap = 28;  // below the icon
  std::string statusText;
  double statusFontSize = 16;  // regular weight
  Color statusColor{0.78, 0.78, 0.78, 1.0};
  double statusGap = 20;           // below the title
  double statusMaxWidth = 520;     // wraps within this width...
  double statusMinSideMargin = 32;  // ...and keeps this far from each side
  double spinnerGap = 32;           // below the status label

  friend bool operator==(const WelcomeLayout&, const WelcomeLayout&) = default;
};

// The Welcome view and the two parts of it that the shell changes later.
struct WelcomeView {
  std::shared_ptr<View> view;
  std::shared_ptr<Label> status;
  std::shared_ptr<Spinner> spinner;
};

class WindowDelegate {
 public:
  virtual ~WindowDelegate() = default;
  // Asked when the user presses the close button; false keeps the window.
  virtual bool windowShouldClose() = 0;
};

struct WindowStyle {
  Rect contentRect;
  bool titled = true;
  bool closable = true;
  bool miniaturizable = true;
  bool resizable = true;
  friend bool operator==(const WindowStyle&, const WindowStyle&) = default;
};

class Window {
 public:
  virtual ~Window() = default;
  virtual void setDelegate(WindowDelegate& delegate) = 0;
  virtual void setTitle(const std::string& title) = 0;
  // The smallest size to which the user can resize the window.
  virtual void setMinSize(Size size) = 0;
  virtual void center() = 0;
  // The view fills the window; the previous content view leaves it.
  virtual void setContentView(std::shared_ptr<View> view) = 0;
  virtual Rect contentViewBounds() const = 0;
  virtual void makeKeyAndOrderFront() = 0;
};

struct AlertContent {
  std::string messageText;      // the bold first line
  std::string informativeText;
  std::vector<std::string> buttons;  // in order; none: the platform's single OK button
  friend bool operator==(const AlertContent&, const AlertContent&) = default;
};

struct OpenPanelOptions {
  bool canChooseDirectories = false;
  std::optional<bool> canChooseFiles;  // none: the panel's default (files can be chosen)
  bool allowsMultipleSelection = false;
  std::optional<std::string> title;
  friend bool operator==(const OpenPanelOptions&, const OpenPanelOptions&) = default;
};

struct SavePanelOptions {
  std::string nameFieldStringValue;
  friend bool operator==(const SavePanelOptions&, const SavePanelOptions&) = default;
};

// Each completion is called exactly once, when its sheet ends. Chosen items are
// absolute file-system paths without a trailing slash.
using SheetCompletion = std::function<void(ModalResponse)>;
using OpenPanelCompletion = std::function<void(ModalResponse, std::vector<std::string>)>;
using SavePanelCompletion = std::function<void(ModalResponse, std::optional<std::string>)>;

class Ui {
 public:
  virtual ~Ui() = default;
  virtual std::unique_ptr<Window> makeWindow(const WindowStyle& details) = 0;
  virtual WelcomeView makeWelcomeView(const WelcomeLayout& details) = 0;
  // The web view follows its window's size.
  virtual std::shared_ptr<WebView> makeWebView(const WebViewConfiguration& configuration,
                                               Rect frame) = 0;

  // Application-modal: returns when a button is pressed.
  virtual ModalResponse runModalAlert(const AlertContent& alert) = 0;

  // Sheets on `window`; they return at once.
  virtual void beginAlertSheet(Window& window, const AlertContent& alert,
                               SheetCompletion completion) = 0;
  virtual void beginOpenPanelSheet(Window& window, const OpenPanelOptions& panel,
                                   OpenPanelCompletion completion) = 0;
  virtual void beginSavePanelSheet(Window& window, const SavePanelOptions& panel,
                                   SavePanelCompletion completion) = 0;
};

}  // namespace tavorin::shell
