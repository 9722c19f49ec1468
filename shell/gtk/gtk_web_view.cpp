// The web view on WebKitGTK: an ephemeral website data store, the navigation
// policy, new-window requests, script dialogs, file inputs, downloads and the
// page's script messages, each handed to the shell's delegates.

#include <webkit2/webkit2.h>

#include <map>

#include "shell/core/platform/web_view.h"
#include "shell/gtk/gtk_ui.h"
#include "shell/gtk/gtk_views.h"
#include "shell/gtk/page_channel.h"

namespace tavorin::shell::gtk {

namespace {

constexpr unsigned widthSizable = 2;
constexpr unsigned heightSizable = 16;

NavigationAction actionOf(WebKitNavigationAction* action) {
  NavigationAction result;
  // WebKitGTK never tells that the page asked for a download; see decidePolicy.
  result.shouldPerformDownload = false;
  if (action == nullptr) return result;
  WebKitURIRequest* request = webkit_navigation_action_get_request(action);
  const gchar* uri = request == nullptr ? nullptr : webkit_uri_request_get_uri(request);
  if (uri != nullptr) result.requestUrl = std::string(uri);
  return result;
}

std::string randomToken() {
  gchar* uuid = g_uuid_string_random();
  std::string token(uuid);
  g_free(uuid);
  return token;
}

std::string jsString(JSCValue* value) {
  if (value == nullptr || !jsc_value_is_string(value)) return {};
  gchar* text = jsc_value_to_string(value);
  std::string result(text);
  g_free(text);
  return result;
}

// A download as the shell sees it; it lives as long as WebKit's download.
class GtkDownload final : public Download {
 public:
  void setDelegate(DownloadDelegate& delegate) override { delegate_ = &delegate; }
  DownloadDelegate* delegate() const { return delegate_; }

 private:
  DownloadDelegate* delegate_ = nullptr;
};

class GtkWebView final : public WebView, public WidgetView {
 public:
  GtkWebView(const WebViewConfiguration& configuration, WebKitWebContext* context,
             WebKitUserContentManager* content)
      : WidgetView(GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context,
                                           "user-content-manager", content, nullptr))),
        context_(context),
        content_(content),
        handlers_(configuration.scriptMessageHandlers) {
    WebKitWebView* view = webView();
    g_signal_connect(view, "decide-policy", G_CALLBACK(&GtkWebView::onDecidePolicy), this);
    g_signal_connect(view, "create", G_CALLBACK(&GtkWebView::onCreate), this);
    g_signal_connect(view, "script-dialog", G_CALLBACK(&GtkWebView::onScriptDialog), this);
    g_signal_connect(view, "run-file-chooser", G_CALLBACK(&GtkWebView::onRunFileChooser), this);
    g_signal_connect(context_, "download-started", G_CALLBACK(&GtkWebView::onDownloadStarted),
                     this);
    installPageChannel();
  }

  ~GtkWebView() override {
    g_signal_handlers_disconnect_by_data(webView(), this);
    g_signal_handlers_disconnect_by_data(context_, this);
    g_signal_handlers_disconnect_by_data(content_, this);
    g_object_unref(content_);
    g_object_unref(context_);
  }

  void setAutoresizingMask(unsigned mask) override {
    gtk_widget_set_hexpand(widget(), (mask & widthSizable) != 0);
    gtk_widget_set_vexpand(widget(), (mask & heightSizable) != 0);
  }
  void setNavigationDelegate(NavigationDelegate& delegate) override { navigation_ = &delegate; }
  void setUiDelegate(UiDelegate& delegate) override { ui_ = &delegate; }

  // WebKitGTK has no per-request time-out or cache setting; a request with the
  // protocol's own cache rules is what a plain request does.
  void loadRequest(const UrlRequest& request) override {
    WebKitURIRequest* uriRequest = webkit_uri_request_new(request.url.c_str());
    webkit_web_view_load_request(webView(), uriRequest);
    g_object_unref(uriRequest);
  }

  void evaluateJavaScript(const std::string& script) override {
    webkit_web_view_evaluate_javascript(webView(), script.c_str(),
                                        static_cast<gssize>(script.size()), nullptr, nullptr,
                                        nullptr, nullptr, nullptr);
  }

 private:
  WebKitWebView* webView() const { return WEBKIT_WEB_VIEW(widget()); }

  void installPageChannel() {
    std::vector<std::string> names;
    for (const ScriptMessageHandlerEntry& entry : handlers_) {
      if (entry.handler == nullptr) continue;
      if (!webkit_user_content_manager_register_script_message_handler_in_world(
              content_, entry.name.c_str(), pageChannelWorld.data())) {
        continue;
      }
      const std::string signal = "script-message-received::" + entry.name;
      g_signal_connect(content_, signal.c_str(), G_CALLBACK(&GtkWebView::onScriptMessage), this);
      names.push_back(entry.name);
    }
    if (names.empty()) return;
    const std::string token = randomToken();
    WebKitUserScript* isolated = webkit_user_script_new_for_world(
        isolatedWorldScript(names, token).c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
        WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, pageChannelWorld.data(), nullptr, nullptr);
    WebKitUserScript* page = webkit_user_script_new(
        pageWorldScript(names, token).c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
        WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(content_, isolated);
    webkit_user_content_manager_add_script(content_, page);
    webkit_user_script_unref(isolated);
    webkit_user_script_unref(page);
  }

  // Only our isolated-world script can post, from the top frame only, with the
  // top frame's location; anything else is dropped.
  static void onScriptMessage(WebKitUserContentManager* /*manager*/,
                              WebKitJavascriptResult* result, gpointer data) {
    auto* self = static_cast<GtkWebView*>(data);
    JSCValue* value = webkit_javascript_result_get_js_value(result);
    if (value == nullptr || !jsc_value_is_array(value)) return;
    PostedLocation location;
    JSCValue* parts[3] = {jsc_value_object_get_property_at_index(value, 0),
                          jsc_value_object_get_property_at_index(value, 1),
                          jsc_value_object_get_property_at_index(value, 2)};
    location.protocol = jsString(parts[0]);
    location.hostname = jsString(parts[1]);
    location.port = jsString(parts[2]);
    for (JSCValue* part : parts) {
      if (part != nullptr) g_object_unref(part);
    }
    // The signal's detail is the handler's name; find whose it is.
    const GSignalInvocationHint* hint = g_signal_get_invocation_hint(self->content_);
    const std::string name = hint != nullptr ? g_quark_to_string(hint->detail) : "";
    for (const ScriptMessageHandlerEntry& entry : self->handlers_) {
      if (entry.name == name && entry.handler != nullptr) {
        if (const std::optional<PageMessage> message = mainFrameMessage(name, location)) {
          entry.handler->userContentControllerDidReceive(*message);
        }
        return;
      }
    }
  }

  // Navigation actions, also those asking for a new window and those of
  // subframes, go through the shell's policy. For a link with a download
  // attribute WebKitGTK gives no download flag, so such a link is allowed (on
  // the trusted origin) and WebKit then turns it into a download by itself.
  // Responses are shown when WebKit can show them and otherwise dropped, so
  // that, as with the macOS web view's default, a response never becomes a
  // download the shell did not ask for.
  static gboolean onDecidePolicy(WebKitWebView* /*view*/, WebKitPolicyDecision* decision,
                                 WebKitPolicyDecisionType type, gpointer data) {
    auto* self = static_cast<GtkWebView*>(data);
    if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) {
      auto* response = WEBKIT_RESPONSE_POLICY_DECISION(decision);
      if (webkit_response_policy_decision_is_mime_type_supported(response) &&
          !isAttachment(webkit_response_policy_decision_get_response(response))) {
        webkit_policy_decision_use(decision);
      } else {
        webkit_policy_decision_ignore(decision);
      }
      return TRUE;
    }
    if (self->navigation_ == nullptr) return FALSE;
    const NavigationAction action = actionOf(webkit_navigation_policy_decision_get_navigation_action(
        WEBKIT_NAVIGATION_POLICY_DECISION(decision)));
    switch (self->navigation_->webViewDecidePolicyFor(action)) {
      case NavigationActionPolicy::allow:
        webkit_policy_decision_use(decision);
        break;
      case NavigationActionPolicy::download:
        webkit_policy_decision_download(decision);
        break;
      case NavigationActionPolicy::cancel:
        webkit_policy_decision_ignore(decision);
        break;
    }
    return TRUE;
  }

  static bool isAttachment(WebKitURIResponse* response) {
    SoupMessageHeaders* headers =
        response == nullptr ? nullptr : webkit_uri_response_get_http_headers(response);
    if (headers == nullptr) return false;
    char* disposition = nullptr;
    const bool parsed =
        soup_message_headers_get_content_disposition(headers, &disposition, nullptr);
    const bool attachment = parsed && g_ascii_strcasecmp(disposition, "attachment") == 0;
    g_free(disposition);
    return attachment;
  }

  // Never a second web view.
  static GtkWidget* onCreate(WebKitWebView* /*view*/, WebKitNavigationAction* action,
                             gpointer data) {
    auto* self = static_cast<GtkWebView*>(data);
    if (self->ui_ != nullptr) self->ui_->webViewCreateWebViewWith(actionOf(action));
    return nullptr;
  }

  // Alerts and confirmations go to the shell and are answered later; prompts
  // and before-unload questions keep WebKit's own dialog.
  static gboolean onScriptDialog(WebKitWebView* /*view*/, WebKitScriptDialog* dialog,
                                 gpointer data) {
    auto* self = static_cast<GtkWebView*>(data);
    if (self->ui_ == nullptr) return FALSE;
    const std::string message = webkit_script_dialog_get_message(dialog);
    switch (webkit_script_dialog_get_dialog_type(dialog)) {
      case WEBKIT_SCRIPT_DIALOG_ALERT:
        webkit_script_dialog_ref(dialog);
        self->ui_->webViewRunJavaScriptAlertPanel(message, [dialog] {
          webkit_script_dialog_close(dialog);
          webkit_script_dialog_unref(dialog);
        });
        return TRUE;
      case WEBKIT_SCRIPT_DIALOG_CONFIRM:
        webkit_script_dialog_ref(dialog);
        self->ui_->webViewRunJavaScriptConfirmPanel(message, [dialog](bool confirmed) {
          webkit_script_dialog_confirm_set_confirmed(dialog, confirmed);
          webkit_script_dialog_close(dialog);
          webkit_script_dialog_unref(dialog);
        });
        return TRUE;
      default:
        return FALSE;
    }
  }

  static gboolean onRunFileChooser(WebKitWebView* /*view*/, WebKitFileChooserRequest* request,
                                   gpointer data) {
    auto* self = static_cast<GtkWebView*>(data);
    if (self->ui_ == nullptr) return FALSE;
    OpenPanelParameters parameters;
    parameters.allowsMultipleSelection =
        webkit_file_chooser_request_get_select_multiple(request) != FALSE;
    g_object_ref(request);
    self->ui_->webViewRunOpenPanel(
        parameters, [request](std::optional<std::vector<std::string>> chosen) {
          if (chosen && !chosen->empty()) {
            std::vector<const gchar*> files;
            for (const std::string& path : *chosen) files.push_back(path.c_str());
            files.push_back(nullptr);
            webkit_file_chooser_request_select_files(request, files.data());
          } else {
            webkit_file_chooser_request_cancel(request);
          }
          g_object_unref(request);
        });
    return TRUE;
  }

  // Every download of this view started from a navigation action: responses
  // never become downloads (see onDecidePolicy).
  static void onDownloadStarted(WebKitWebContext* /*context*/, WebKitDownload* download,
                                gpointer data) {
    auto* self = static_cast<GtkWebView*>(data);
    if (webkit_download_get_web_view(download) != self->webView()) return;
    auto* shellDownload = new GtkDownload();
    g_object_set_data_full(G_OBJECT(download), "tavorin-download", shellDownload,
                           [](gpointer object) { delete static_cast<GtkDownload*>(object); });
    g_signal_connect(download, "decide-destination",
                     G_CALLBACK(&GtkWebView::onDecideDestination), shellDownload);
    if (self->navigation_ != nullptr) {
      WebKitURIRequest* request = webkit_download_get_request(download);
      NavigationAction action;
      if (const gchar* uri = request == nullptr ? nullptr : webkit_uri_request_get_uri(request)) {
        action.requestUrl = std::string(uri);
      }
      self->navigation_->webViewNavigationActionDidBecomeDownload(action, *shellDownload);
    }
  }

  // Answered later, once the shell's save panel has ended; without a delegate
  // the download is cancelled rather than written to a folder of WebKit's.
  static gboolean onDecideDestination(WebKitDownload* download, gchar* suggestedFilename,
                                      gpointer data) {
    auto* shellDownload = static_cast<GtkDownload*>(data);
    if (shellDownload->delegate() == nullptr) {
      webkit_download_cancel(download);
      return TRUE;
    }
    g_object_ref(download);
    shellDownload->delegate()->downloadDecideDestination(
        *shellDownload, suggestedFilename == nullptr ? "" : suggestedFilename,
        [download](std::optional<std::string> destination) {
          if (destination) {
            // The save panel has already asked before replacing a file.
            webkit_download_set_allow_overwrite(download, TRUE);
            webkit_download_set_destination(download, destination->c_str());
          } else {
            webkit_download_cancel(download);
          }
          g_object_unref(download);
        });
    return TRUE;
  }

  WebKitWebContext* context_;
  WebKitUserContentManager* content_;
  std::vector<ScriptMessageHandlerEntry> handlers_;
  NavigationDelegate* navigation_ = nullptr;
  UiDelegate* ui_ = nullptr;
};

}  // namespace

std::shared_ptr<WebView> GtkUi::makeWebView(const WebViewConfiguration& configuration,
                                            Rect /*frame*/) {
  // The view fills the window's content area, so the frame needs no setting.
  WebKitWebsiteDataManager* data = configuration.nonPersistentWebsiteDataStore
                                       ? webkit_website_data_manager_new_ephemeral()
                                       : webkit_website_data_manager_new(nullptr);
  WebKitWebContext* context = webkit_web_context_new_with_website_data_manager(data);
  g_object_unref(data);
  return std::make_shared<GtkWebView>(configuration, context, webkit_user_content_manager_new());
}

}  // namespace tavorin::shell::gtk
