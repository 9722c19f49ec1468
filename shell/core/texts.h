/*
 * Holds every shown text as a constexpr string_view, grouped by where it appears. Larger texts are
 * built by joining these pieces, as windowTitle does with the title parts.
 */
#pragma once
// Every text the shell shows. The user interface is German; these literals are
// shown exactly as written (precomposed umlauts and ß, U+00B7 in the title).

#include <string_view>

namespace tavorin::shell::texts {

// Menu.
inline constexpr std::string_view aboutMenuItem = "Über Tavorin";
inline constexpr std::string_view quitMenuItem = "Tavorin beenden";

// Window title and Welcome view.
inline constexpr std::string_view titleHead = "Tavorin ";
// windowTitle joins titleHead, the version and titleTail. The spaces around the version come from
// these two literals.
inline constexpr std::string_view titleTail = " · Einrichtung";
// Used when the version is missing, not text or empty. It has the same wording as failureTitle,
// the title of the failure alert.
inline constexpr std::string_view titleWithoutVersion = "Tavorin einrichten";
inline constexpr std::string_view welcomeTitle = "Willkommen bei Tavorin";
inline constexpr std::string_view statusAtStart =
    "Tavorin wird vorbereitet. Deine vorhandene Anmeldung, Geräteschlüssel und "
    "Gesprächszuordnungen bleiben erhalten.";
// Replaces statusAtStart under --installer-start while older instances are being asked to quit.
inline constexpr std::string_view statusTakingOver =
    "Die neue Tavorin-Version übernimmt die Einrichtung. Anmeldung und "
    "Geräteschlüssel bleiben erhalten.";

// Failure alert and Quit refusal alert.
inline constexpr std::string_view failureTitle = "Tavorin einrichten";
inline constexpr std::string_view failureButton = "Schließen";
// Title of the alert shown for each quit request made while preparing; the close button shows no
// alert.
inline constexpr std::string_view quitRefusedTitle = "Installation läuft";
inline constexpr std::string_view quitRefusedText =
    "Bitte warte, bis Tavorin die Vorbereitung abgeschlossen hat.";

// Failure messages.
inline constexpr std::string_view takeoverBusy =
    "Eine andere Tavorin-Einrichtung ist noch beschäftigt. Sie wurde nicht "
    "abgebrochen. Bitte warte, bis diese Vorbereitung abgeschlossen ist, und "
    "starte Tavorin erneut. Anmeldung und Schlüssel bleiben erhalten.";
// Shown when the Preparation script cannot be launched or the resource folder is absent.
inline constexpr std::string_view preparationNotStarted =
    "Die Einrichtung konnte nicht gestartet werden.";
// Shown when the Preparation script exits with status 3.
inline constexpr std::string_view runtimeMissing =
    "Die mitgelieferte Laufzeit fehlt oder passt nicht zu diesem Mac. Bitte den "
    "aktuellen Tavorin-Installer erneut laden. Eine zusätzliche "
    "Python-Installation ist nicht nötig.";
// Shown when the Preparation script exits with status 1.
inline constexpr std::string_view softwareIncomplete =
    "Die mitgelieferte Software konnte nicht vollständig eingerichtet werden. "
    "Bitte freien Speicherplatz prüfen und das aktuelle Installationspaket "
    "erneut ausführen. Anmeldung und Geräteschlüssel wurden nicht "
    "zurückgesetzt.";
// Shown when the launch of the Setup application is refused.
inline constexpr std::string_view setupNotStarted =
    "Die lokale Einrichtung konnte nicht gestartet werden.";
// Shown whenever the Setup application ends without a quit, whatever its status, including when it
// ends before a complete address line.
inline constexpr std::string_view setupEnded =
    "Die Einrichtung ist beendet oder bereits in einem anderen Fenster "
    "geöffnet. Bitte schließe die andere Einrichtung und öffne Tavorin erneut.";

// Page dialogs and the program chooser.
inline constexpr std::string_view pageDialogTitle = "Tavorin";
inline constexpr std::string_view confirmButton = "Bestätigen";
inline constexpr std::string_view cancelButton = "Abbrechen";
inline constexpr std::string_view programChooserTitle = "KI-Programm auswählen";

}  // namespace tavorin::shell::texts
