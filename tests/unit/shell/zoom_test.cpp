// Windows > Zoom: the stored choice, the zoom that fits the screen, the main window that fits the
// panel at the zoom, and the choice kept across a restart.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "editor/editor.h"
#include "shell/main_window.h"
#include "shell/settings.h"
#include "dialogs/zoom.h"
#include "test_support.h"

namespace zephyra::test {
namespace {

std::string readText(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

void writeText(const std::string& path, const std::string& text) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

class ZoomTest : public ProgramTest {
 protected:
  ZoomTest() {
    p().main = std::make_unique<MainWindow>(p());
    SettingsPath(p());
  }
  MainFrame& w() { return *p().main; }
  std::string ini() const { return host.configDir + "/ZEPHYRA.INI"; }
  std::vector<bool> checks() {
    std::vector<bool> out;
    for (auto& m : w().Menu_Windows_Zoom_Percent) out.push_back(m.checked);
    out.push_back(w().Menu_Windows_Zoom_Fit.checked);
    return out;
  }
};

TEST(ZoomSetting, ReadsAsTheNearestChoice) {
  struct Case {
    std::string stored;
    int choice;
  };
  for (const Case& c : std::vector<Case>{{"100", 100},
                                         {"125", 125},
                                         {"150", 150},
                                         {"200", 200},
                                         {"Fit", ZoomFitToScreen},
                                         {" fIT ", ZoomFitToScreen},
                                         {"130", 125},
                                         {"140", 150},
                                         {"180", 200},
                                         {"400", 200},
                                         {"1e9", 200},
                                         {"60", 100},
                                         {"0", 100},
                                         {"-150", 100},
                                         {"Fit to Screen", 100},
                                         {"garbage", 100},
                                         {"", 100}})
    EXPECT_EQ(ZoomChoiceFromSetting(c.stored), c.choice) << '"' << c.stored << '"';
  for (int z : ZoomPercents) EXPECT_EQ(ZoomChoiceFromSetting(ZoomSettingText(z)), z);
  EXPECT_EQ(ZoomSettingText(ZoomFitToScreen), "Fit");
}

TEST(ZoomFit, TheLargestWholePercentThatFitsTheWorkArea) {
  struct Case {
    platform::Host::ScreenArea work;
    ui::WindowMargins margins;
    double zoom;
  };
  const ui::WindowMargins none{};
  const ui::WindowMargins framed{2, 32 + 24, 2, 2};  // frame, title bar and menu bar
  for (const Case& c : std::vector<Case>{
           {{0, 0, 1056, 912}, none, 2.0},                 // exactly 200 %
           {{0, 0, 1055, 912}, none, 1.99},                // a pixel short
           {{0, 0, 1280, 1024}, framed, 2.11},             // (1024 - 58) / 456, the lower side
           {{0, 0, 3840, 2160}, framed, 4.6},              // a 4K screen at device pixel ratio 1
           {{0, 0, 800, 600}, framed, 1.18},
           {{1920, 0, 528, 456}, none, 1.0},               // a second screen, exactly the panel
           {{0, 0, 200, 100}, framed, MinFitZoom},         // far too small: the least zoom
           {{0, 0, 100000, 100000}, none, ui::Ui::MaxZoom}}) {
    const double z = FitZoom(c.work, c.margins, EditorWidth, EditorHeight);
    EXPECT_DOUBLE_EQ(z, c.zoom) << c.work.width << " x " << c.work.height;
    if (z > MinFitZoom) {  // the window fits
      const auto [width, height] = MainWindowSize(z);
      EXPECT_LE(width + c.margins.width(), c.work.width);
      EXPECT_LE(height + c.margins.height(), c.work.height);
    }
  }
}

TEST_F(ZoomTest, AChoiceScalesThePanelsAndTheMainWindowFitsTheEditor) {
  host.screenW = 2560;
  host.screenH = 1440;
  struct Case {
    int choice;
    double zoom;
    int width, height;
    std::vector<bool> checks;
  };
  for (const Case& c : std::vector<Case>{{125, 1.25, 660, 570, {false, true, false, false, false}},
                                         {150, 1.5, 792, 684, {false, false, true, false, false}},
                                         {200, 2.0, 1056, 912, {false, false, false, true, false}},
                                         {ZoomFitToScreen, 3.15, 1663, 1436, {false, false, false, false, true}},
                                         {100, 1.0, EditorWidth, EditorHeight, {true, false, false, false, false}}}) {
    Menu_Windows_Zoom_Click(p(), c.choice);
    EXPECT_EQ(w().ZoomChoice, c.choice);
    EXPECT_DOUBLE_EQ(p().ui().zoom(), c.zoom) << c.choice;
    EXPECT_EQ(w().width, c.width) << c.choice;
    EXPECT_EQ(w().height, c.height) << c.choice;
    EXPECT_EQ(checks(), c.checks) << c.choice;
  }
  // Only the menu's choices.
  Menu_Windows_Zoom_Click(p(), 175);
  EXPECT_EQ(w().ZoomChoice, 100);
  EXPECT_DOUBLE_EQ(p().ui().zoom(), 1.0);
  // A maximized window keeps its normal size for later; the panels still grow.
  w().windowState = 2;
  w().width = 600;
  Menu_Windows_Zoom_Click(p(), 150);
  EXPECT_DOUBLE_EQ(p().ui().zoom(), 1.5);
  EXPECT_EQ(w().width, 600);
}

TEST_F(ZoomTest, AChoiceLargerThanTheScreenGivesWhatFits) {
  host.screenW = 1024;  // 200 % would need 1056 x 912
  host.screenH = 768;
  Menu_Windows_Zoom_Click(p(), 200);
  EXPECT_EQ(w().ZoomChoice, 200);  // the choice is kept (for a larger screen)
  EXPECT_DOUBLE_EQ(p().ui().zoom(), 1.68);
  EXPECT_LE(w().height, 768);
  EXPECT_LE(w().width, 1024);
  EXPECT_EQ(checks(), (std::vector<bool>{false, false, false, true, false}));
  // Fit to screen on a small screen: less than 100 %.
  host.screenW = 640;
  host.screenH = 400;
  Menu_Windows_Zoom_Click(p(), ZoomFitToScreen);
  EXPECT_DOUBLE_EQ(p().ui().zoom(), 0.87);
  EXPECT_EQ(w().width, 459);
  EXPECT_EQ(w().height, 397);
}

TEST_F(ZoomTest, TheChoiceIsKeptInTheSettings) {
  host.screenW = 1920;
  host.screenH = 1080;
  Menu_Windows_Zoom_Click(p(), 150);
  SaveSettings(p());
  EXPECT_NE(readText(ini()).find("Width=792\nHeight=684\nState=0\nZoom=150\n"),
            std::string::npos)
      << readText(ini());

  Program again(host);
  again.main = std::make_unique<MainWindow>(again);
  SettingsPath(again);
  LoadSettings(again);
  EXPECT_EQ(again.main->ZoomChoice, 150);
  EXPECT_DOUBLE_EQ(again.ui().zoom(), 1.5);
  EXPECT_TRUE(again.main->Menu_Windows_Zoom_Percent[2].checked);
  EXPECT_FALSE(again.main->Menu_Windows_Zoom_Percent[0].checked);
  EXPECT_EQ(again.main->width, 792);
  EXPECT_EQ(again.main->height, 684);

  // Fit to screen, too.
  Menu_Windows_Zoom_Click(again, ZoomFitToScreen);
  SaveSettings(again);
  EXPECT_NE(readText(ini()).find("Zoom=Fit\n"), std::string::npos);
  LoadSettings(p());
  EXPECT_EQ(w().ZoomChoice, ZoomFitToScreen);
  EXPECT_DOUBLE_EQ(p().ui().zoom(), 2.36);  // 1080 / 456
  EXPECT_TRUE(w().Menu_Windows_Zoom_Fit.checked);
}

TEST_F(ZoomTest, TheMainWindowFitsThePanelWhereTheFileHasNoZoom) {
  // A file from before the zoom: its size is the old default, a band wider and taller than the
  // panel. With the key, a size the user gave the window stays.
  writeText(ini(), "[Main Window]\nWidth=541\nHeight=508\n");
  LoadSettings(p());
  EXPECT_EQ(w().width, EditorWidth);
  EXPECT_EQ(w().height, EditorHeight);
  writeText(ini(), "[Main Window]\nWidth=541\nHeight=508\nZoom=100\n");
  LoadSettings(p());
  EXPECT_EQ(w().width, 541);
  EXPECT_EQ(w().height, 508);
  // A stored zoom with no size: the panel at that zoom.
  writeText(ini(), "[Main Window]\nZoom=125\n");
  LoadSettings(p());
  EXPECT_EQ(w().width, 660);
  EXPECT_EQ(w().height, 570);
}

}  // namespace
}  // namespace zephyra::test
