#pragma once
// The shell's platform on GTK 3, WebKitGTK 4.1 and GLib.

#include <memory>
#include <optional>

#include "shell/core/platform/platform.h"
#include "shell/gtk/bundle_info.h"
#include "shell/gtk/desktop_entries.h"
#include "shell/gtk/gio_processes.h"
#include "shell/gtk/glib_dispatch.h"
#include "shell/gtk/gtk_application.h"
#include "shell/gtk/gtk_ui.h"
#include "shell/gtk/instance_registry.h"

namespace tavorin::shell::gtk {

class HomeFolder final : public FileManager {
 public:
  std::string homeDirectoryForCurrentUser() override;
};

class ProcessStandardOutput final : public StandardOutput {
 public:
  void write(std::string_view text) override;
};

// The parts that need no display stand ready at once, so that --find-apps
// never touches GTK; the application and its windows exist after startGui.
class GtkPlatform final : public Platform {
 public:
  explicit GtkPlatform(BundleInfo bundle);

  // Initialises GTK (false without a display), registers this process as a
  // running instance of our bundle identifier and turns SIGTERM into a quit
  // request.
  bool startGui(int& argc, char**& argv);

  Dispatch& dispatch() override;
  Application& application() override { return *app_; }
  Ui& ui() override { return *ui_; }
  Processes& processes() override { return processes_; }
  Bundle& bundle() override { return bundle_; }
  FileManager& fileManager() override { return home_; }
  Workspace& workspace() override { return workspace_; }
  RunningApplications& runningApplications() override { return running_; }
  StandardOutput& standardOutput() override { return output_; }

 private:
  BundleInfo bundle_;
  HomeFolder home_;
  DesktopWorkspace workspace_;
  RegistryRunningApplications running_;
  ProcessStandardOutput output_;
  GioProcesses processes_;
  std::unique_ptr<GlibDispatch> dispatch_;
  std::unique_ptr<GtkApp> app_;
  std::unique_ptr<GtkUi> ui_;
  std::unique_ptr<InstanceRegistry> registry_;
};

}  // namespace tavorin::shell::gtk
