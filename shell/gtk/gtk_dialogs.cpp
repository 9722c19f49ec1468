// Alerts and panels. The application-modal alert runs its own loop; the
// sheets are modal dialogs on the window that end through their "response"
// signal, each completion called once.

#include <gtk/gtk.h>

#include "shell/gtk/gtk_ui.h"
#include "shell/gtk/gtk_window.h"

namespace tavorin::shell::gtk {

namespace {

// GTK has no untitled dialog window; panels that the shell leaves untitled
// get the German names of their macOS counterparts.
constexpr const char* openPanelTitle = "Öffnen";
constexpr const char* savePanelTitle = "Sichern";
// The underscore marks the mnemonic letter, so Alt with that letter presses the button.
constexpr const char* cancelLabel = "_Abbrechen";
constexpr const char* openLabel = "_Öffnen";
constexpr const char* saveLabel = "_Sichern";
// Used only when the alert lists no buttons, so every alert has at least one way to answer.
constexpr const char* defaultButtonLabel = "OK";

// Buttons answer as on macOS: the first 1000, the next 1001, and so on.
GtkWidget* makeAlert(GtkWindow* parent, const AlertContent& alert) {
  // The "%s" format keeps a '%' in the message from being read as a format directive.
  GtkWidget* dialog =
      gtk_message_dialog_new(parent, GTK_DIALOG_MODAL, GTK_MESSAGE_OTHER, GTK_BUTTONS_NONE, "%s",
                             alert.messageText.c_str());
  gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(dialog), "%s",
                                           alert.informativeText.c_str());
  gtk_window_set_title(GTK_WINDOW(dialog), alert.messageText.c_str());
  if (alert.buttons.empty()) {
    gtk_dialog_add_button(GTK_DIALOG(dialog), defaultButtonLabel,
                          static_cast<gint>(alertFirstButtonReturn));
  }
  // Post-increment numbers the buttons in order: "Save", "Don't Save", "Cancel" get 1000, 1001 and
  // 1002.
  ModalResponse response = alertFirstButtonReturn;
  for (const std::string& title : alert.buttons) {
    gtk_dialog_add_button(GTK_DIALOG(dialog), title.c_str(), static_cast<gint>(response++));
  }
  // Enter picks the first button, or the lone OK button when none were given.
  gtk_dialog_set_default_response(GTK_DIALOG(dialog), static_cast<gint>(alertFirstButtonReturn));
  return dialog;
}

// A closed dialog (Escape, the window manager) counts as cancelled.
ModalResponse alertResponse(gint response) {
  // GTK's own responses are negative, so Escape or closing the window (-4) falls below the first
  // button and maps to cancel.
  return response >= alertFirstButtonReturn ? response : modalResponseCancel;
}

ModalResponse panelResponse(gint response) {
  // Only the accept button counts as OK; cancel, Escape and closing the window all give cancel.
  return response == GTK_RESPONSE_ACCEPT ? modalResponseOK : modalResponseCancel;
}

std::vector<std::string> chosenPaths(GtkFileChooser* chooser) {
  std::vector<std::string> paths;
  GSList* files = gtk_file_chooser_get_files(chooser);
  for (GSList* item = files; item != nullptr; item = item->next) {
    // A file with no local path is skipped, so the list can be shorter than the selection.
    if (gchar* path = g_file_get_path(G_FILE(item->data))) {
      paths.emplace_back(path);
      g_free(path);
    }
  }
  // The caller owns the list and each GFile in it; both are freed together here.
  g_slist_free_full(files, g_object_unref);
  return paths;
}

// Calls `onResponse` once with the dialog's response, then destroys it.
template <typename OnResponse>
void showSheet(GtkWidget* dialog, OnResponse onResponse) {
  // The callback is copied to the heap because the signal fires after this call returns; the
  // response handler deletes it.
  auto* handler = new OnResponse(std::move(onResponse));
  g_signal_connect_data(
      dialog, "response", G_CALLBACK(+[](GtkDialog* self, gint response, gpointer data) {
        auto* callback = static_cast<OnResponse*>(data);
        // Disconnected first, so that destroying the dialog cannot answer twice.
        g_signal_handlers_disconnect_by_data(self, data);
        (*callback)(GTK_WIDGET(self), response);
        delete callback;
        // Destroying only after the completion lets the completion still read the chooser's
        // selection.
        gtk_widget_destroy(GTK_WIDGET(self));
      }),
      handler, nullptr, static_cast<GConnectFlags>(0));
  gtk_widget_show_all(dialog);
  gtk_window_present(GTK_WINDOW(dialog));
}

GtkWidget* makeFileChooser(Window& window, const char* title, GtkFileChooserAction action,
                           const char* acceptLabel) {
  GtkWidget* dialog = gtk_file_chooser_dialog_new(title, gtkWindowOf(window), action, cancelLabel,
                                                  GTK_RESPONSE_CANCEL, acceptLabel,
                                                  GTK_RESPONSE_ACCEPT, nullptr);
  // Made modal so the window beneath cannot be used while the panel is open.
  gtk_window_set_modal(GTK_WINDOW(dialog), TRUE);
  gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_ACCEPT);
  return dialog;
}

}  // namespace

ModalResponse GtkUi::runModalAlert(const AlertContent& alert) {
  // The main window may still be null, in which case the alert has no parent.
  GtkWidget* dialog = makeAlert(app_.mainWindow(), alert);
  // Runs a nested loop until a button is pressed or the dialog is closed, then returns the
  // response id.
  const gint response = gtk_dialog_run(GTK_DIALOG(dialog));
  gtk_widget_destroy(dialog);
  return alertResponse(response);
}

void GtkUi::beginAlertSheet(Window& window, const AlertContent& alert,
                            SheetCompletion completion) {
  showSheet(makeAlert(gtkWindowOf(window), alert),
            [completion = std::move(completion)](GtkWidget*, gint response) {
              completion(alertResponse(response));
            });
}

void GtkUi::beginOpenPanelSheet(Window& window, const OpenPanelOptions& panel,
                                OpenPanelCompletion completion) {
  // Files stay choosable when the option is unset.
  const bool files = panel.canChooseFiles.value_or(true);
  // A folder picker only when folders are allowed and files are not; with both allowed, say files
  // unset and folders true, the action is OPEN.
  const GtkFileChooserAction action = (panel.canChooseDirectories && !files)
                                          ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER
                                          : GTK_FILE_CHOOSER_ACTION_OPEN;
  GtkWidget* dialog =
      makeFileChooser(window, panel.title ? panel.title->c_str() : openPanelTitle, action, openLabel);
  gtk_file_chooser_set_select_multiple(GTK_FILE_CHOOSER(dialog), panel.allowsMultipleSelection);
  // Local files only, so each chosen entry should have a path for chosenPaths.
  gtk_file_chooser_set_local_only(GTK_FILE_CHOOSER(dialog), TRUE);
  showSheet(dialog, [completion = std::move(completion)](GtkWidget* self, gint response) {
    const ModalResponse answer = panelResponse(response);
    completion(answer, answer == modalResponseOK ? chosenPaths(GTK_FILE_CHOOSER(self))
                                                 : std::vector<std::string>{});
  });
}

void GtkUi::beginSavePanelSheet(Window& window, const SavePanelOptions& panel,
                                SavePanelCompletion completion) {
  GtkWidget* dialog =
      makeFileChooser(window, savePanelTitle, GTK_FILE_CHOOSER_ACTION_SAVE, saveLabel);
  // Prefills the name field with the suggested file name.
  gtk_file_chooser_set_current_name(GTK_FILE_CHOOSER(dialog), panel.nameFieldStringValue.c_str());
  // As a macOS save panel does, it asks before replacing an existing file.
  gtk_file_chooser_set_do_overwrite_confirmation(GTK_FILE_CHOOSER(dialog), TRUE);
  gtk_file_chooser_set_local_only(GTK_FILE_CHOOSER(dialog), TRUE);
  showSheet(dialog, [completion = std::move(completion)](GtkWidget* self, gint response) {
    const ModalResponse answer = panelResponse(response);
    std::optional<std::string> chosen;
    if (answer == modalResponseOK) {
      std::vector<std::string> paths = chosenPaths(GTK_FILE_CHOOSER(self));
      // A save chooser yields at most one file; with no local path, chosen stays empty even on OK.
      if (!paths.empty()) chosen = std::move(paths.front());
    }
    completion(answer, std::move(chosen));
  });
}

}  // namespace tavorin::shell::gtk
