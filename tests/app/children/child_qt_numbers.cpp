// Test child: makes the Qt application object as the program does, under the
// locale its environment gives, then writes and reads the render settings and
// a texture's render-properties ini in the folder it is given. Prints what it
// found, one "name=value" line each.
#include <clocale>
#include <cstdio>
#include <string>

#include "editor/QtApplication.h"
#include "library/LowLodBitmap.h"
#include "library/TallowmereDoc.h"
#include "library/items/LibTexture.h"
#include "platform/d3d/Display.h"
#include "platform/ini/IniEngine.h"
#include "platform/util/Dib.h"
#include "platform/util/Profile.h"
#include "platform/win/Number.h"

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  const std::string folder = argv[1];
  std::unique_ptr<QApplication> app = MakeQtApplication(argc, argv);
  std::printf("numeric=%s\n", std::setlocale(LC_NUMERIC, nullptr));

  CDisplay display;
  display.CreateREF();
  CTallowmereDoc doc;
  doc.SetPathName((folder + "/lib.tlb").c_str(), FALSE);
  const std::string renderIni = folder + "/render.ini";
  int width = 0, height = 0;
  float ambient[4] = {};
  SetupRenderLights("oak.x", width, height, ambient);  // writes the defaults
  std::printf("written=%s\n", ini::IniEngine(renderIni).GetString("GlobalAmbient", "Ambient", "").c_str());
  ini::IniEngine(renderIni).Write("GlobalAmbient", "Ambient", "0.25,0.5,0.75");
  SetupRenderLights("oak.x", width, height, ambient);
  std::printf("read=%s\n", FormatC("%g %g %g", ambient[0], ambient[1], ambient[2]).c_str());

  CDib picture;
  picture.Create(4, 4, 24);
  const std::string source = folder + "/field.tga";
  picture.WriteTarga(source.c_str());
  CLibTexture texture;
  texture.Load(source.c_str());
  for (int k = 0; k < 10; ++k) texture.m_Lies[0].m_Coefs[k] = 0.125f * static_cast<float>(k);
  const std::string propsIni = folder + "/props.ini";
  ProfileC out(propsIni.c_str());
  texture.WritePropsIni(out);
  std::printf("coefs=%s\n", ini::IniEngine(propsIni).GetString("field.tga", "5[0]", "").c_str());
  CLibTexture copy;
  copy.Load(source.c_str());
  ProfileC in(propsIni.c_str());
  copy.ReadPropsIni(in);
  std::printf("same=%d\n", copy.m_Lies[0].m_Coefs == texture.m_Lies[0].m_Coefs ? 1 : 0);
  return 0;
}
