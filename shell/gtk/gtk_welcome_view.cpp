// The Welcome view: icon, title, status text and spinner on a dark background,
// stacked and centred as the shell lays them out.

#include <algorithm>
#include <cmath>

#include "shell/gtk/gtk_ui.h"
#include "shell/gtk/gtk_views.h"
#include "shell/gtk/welcome_css.h"

namespace tavorin::shell::gtk {

namespace {

// Rounds the shell's point values to the nearest whole pixel, halves away from zero, one point per
// pixel.
int pixels(double points) { return static_cast<int>(std::lround(points)); }

// Wraps the background event box; the box holds the column and every child widget.
class GtkWelcome final : public View, public WidgetView {
 public:
  explicit GtkWelcome(GtkWidget* widget) : WidgetView(widget) {}
};

class GtkStatusLabel final : public Label, public WidgetView {
 public:
  explicit GtkStatusLabel(GtkWidget* label) : WidgetView(label) {}
  void setStringValue(const std::string& text) override {
    gtk_label_set_text(GTK_LABEL(widget()), text.c_str());
  }
};

class GtkSpinnerView final : public Spinner, public WidgetView {
 public:
  explicit GtkSpinnerView(GtkWidget* spinner) : WidgetView(spinner) {}
  void startAnimation() override { gtk_spinner_start(GTK_SPINNER(widget())); }
  void stopAnimation() override { gtk_spinner_stop(GTK_SPINNER(widget())); }
};

// GTK limits a wrapping label's width in characters; this many characters of
// the label's font at `fontSize` pixels are about `width` pixels wide.
int charactersWithin(GtkWidget* label, double fontSize, double width) {
  // The widget's font description is copied so the label's own font is left untouched while its
  // size is changed.
  PangoContext* context = gtk_widget_get_pango_context(label);
  PangoFontDescription* font = pango_font_description_copy(pango_context_get_font_description(context));
  // Absolute size is in Pango units, so pixels are scaled by PANGO_SCALE.
  pango_font_description_set_absolute_size(font, fontSize * PANGO_SCALE);
  PangoFontMetrics* metrics =
      pango_context_get_metrics(context, font, pango_context_get_language(context));
  // The wider of the average character and digit widths is taken, so the limit errs toward fewer
  // characters.
  const int charWidth = std::max(pango_font_metrics_get_approximate_char_width(metrics),
                                 pango_font_metrics_get_approximate_digit_width(metrics));
  pango_font_metrics_unref(metrics);
  pango_font_description_free(font);
  const double charPixels = static_cast<double>(charWidth) / PANGO_SCALE;
  // For example a 320-pixel width with 8-pixel characters gives 40; a zero character width gives
  // -1, which GTK takes as no limit.
  return charPixels > 0 ? static_cast<int>(width / charPixels) : -1;
}

}  // namespace

void applyCss(GtkWidget* widget, const char* css) {
  // The text is read up to its terminating nul, and parse errors are not reported.
  GtkCssProvider* provider = gtk_css_provider_new();
  gtk_css_provider_load_from_data(provider, css, -1, nullptr);
  gtk_style_context_add_provider(gtk_widget_get_style_context(widget),
                                 GTK_STYLE_PROVIDER(provider),
                                 GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  // The style context keeps its own reference, so this one can be dropped.
  g_object_unref(provider);
}

WelcomeView GtkUi::makeWelcomeView(const WelcomeLayout& details) {
  const WelcomeCss css = welcomeCss(details);
  // An event box gives the background a window of its own for the CSS background to paint on.
  GtkWidget* background = gtk_event_box_new();
  applyCss(background, css.background.c_str());

  GtkWidget* column = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
  // Top-aligned, so the items stack down from the top and each top margin sets its distance from
  // the item above.
  gtk_widget_set_valign(column, GTK_ALIGN_START);
  gtk_container_add(GTK_CONTAINER(background), column);

  GtkWidget* icon = gtk_image_new();
  // Without an image the icon stays empty, but the size request below still keeps its space.
  if (GdkPixbuf* image =
          loadBundleImage(resources_, details.iconImageName, pixels(details.iconSize))) {
    gtk_image_set_from_pixbuf(GTK_IMAGE(icon), image);
    g_object_unref(image);
  }
  gtk_widget_set_size_request(icon, pixels(details.iconSize), pixels(details.iconSize));
  gtk_widget_set_halign(icon, GTK_ALIGN_CENTER);
  gtk_widget_set_margin_top(icon, pixels(details.iconTop));

  GtkWidget* title = gtk_label_new(details.title.c_str());
  applyCss(title, css.title.c_str());
  gtk_widget_set_halign(title, GTK_ALIGN_CENTER);
  gtk_widget_set_margin_top(title, pixels(details.titleGap));

  GtkWidget* status = gtk_label_new(details.statusText.c_str());
  applyCss(status, css.status.c_str());
  gtk_label_set_line_wrap(GTK_LABEL(status), TRUE);
  gtk_label_set_justify(GTK_LABEL(status), GTK_JUSTIFY_CENTER);
  // Selectable so the status text can be copied, yet not focusable, so it never takes keyboard
  // focus.
  gtk_label_set_selectable(GTK_LABEL(status), TRUE);
  gtk_widget_set_can_focus(status, FALSE);
  // Converts the pixel width limit into the character count GTK wants for a wrapping label.
  gtk_label_set_max_width_chars(GTK_LABEL(status),
                                charactersWithin(status, details.statusFontSize, details.statusMaxWidth));
  gtk_widget_set_halign(status, GTK_ALIGN_CENTER);
  gtk_widget_set_margin_top(status, pixels(details.statusGap));
  // Equal start and end margins keep at least this gap between the status text and each side edge.
  gtk_widget_set_margin_start(status, pixels(details.statusMinSideMargin));
  gtk_widget_set_margin_end(status, pixels(details.statusMinSideMargin));

  GtkWidget* spinner = gtk_spinner_new();
  applyCss(spinner, css.spinner.c_str());
  gtk_widget_set_halign(spinner, GTK_ALIGN_CENTER);
  gtk_widget_set_margin_top(spinner, pixels(details.spinnerGap));

  // Each item gets its natural height and no extra space, in this order from the top.
  for (GtkWidget* item : {icon, title, status, spinner}) {
    gtk_box_pack_start(GTK_BOX(column), item, FALSE, FALSE, 0);
  }
  // Each view takes its own reference to its widget, so the status label and spinner stay usable
  // while the shell holds them.
  return WelcomeView{std::make_shared<GtkWelcome>(background),
                     std::make_shared<GtkStatusLabel>(status),
                     std::make_shared<GtkSpinnerView>(spinner)};
}

GdkPixbuf* loadBundleImage(const std::string& resources, const std::string& name, int size) {
  // A name with a slash is refused, so the file looked for stays directly inside the resource
  // folder.
  if (resources.empty() || name.empty() || name.find('/') != std::string::npos) {
    return nullptr;
  }
  // PNG is tried before SVG, and the image is scaled to fit within size×size; the caller owns the
  // returned pixbuf.
  for (const char* extension : {".png", ".svg"}) {
    gchar* path = g_build_filename(resources.c_str(), (name + extension).c_str(), nullptr);
    GdkPixbuf* image = gdk_pixbuf_new_from_file_at_size(path, size, size, nullptr);
    g_free(path);
    if (image != nullptr) return image;
  }
  return nullptr;
}

}  // namespace tavorin::shell::gtk
