// The about box of the signed-on parameters form, opened by the logo's
// click: the six texts come from the form, the program, the host and the
// server's login answer.
#include "ModuleFixture.h"
#include "platform/suite/FrmGnAcerc.h"
#include "platform/suite/VNotas.h"
#include "platform/vcl/StdCtrls.h"

using namespace zafrel;
using moduletest::ModuloTest;

namespace {

TEST_F(ModuloTest, LogoOpensTheAboutBoxWithTheSixTextsInOrder) {
    auto& f = Firmar();
    const rtl::Variant& r = f.RespuestaLogin();
    const std::string versionServidor = r[9].AsString(), fechaServidor = r[10].AsString();
    ASSERT_FALSE(versionServidor.empty());
    ASSERT_FALSE(fechaServidor.empty());
    std::vector<std::string> textos;
    dialogos_->ExpectForm("FrmGnAcerc", [&](vcl::TForm& caja) {
        EXPECT_EQ(&caja, suite::FrmGnAcerc);
        // The form is disabled while the box is open.
        EXPECT_FALSE(f.isEnabled());
        for (int i = 0; i < 6; ++i) textos.push_back(suite::FrmGnAcerc->Texto(i));
        return vcl::mrOk;
    });
    vcl::FireNotifyEvent(f.ImgTrivona, "OnClick");
    EXPECT_EQ(textos, (std::vector<std::string>{"Reporte de Transferencias", "VZafrel", gStFechaCli, "2.0",
                                                fechaServidor, versionServidor}));
    EXPECT_EQ(suite::FrmGnAcerc, nullptr);
    EXPECT_TRUE(f.isEnabled());
    EXPECT_EQ(vcl::Screen().Cursor(), vcl::crDefault);
    EXPECT_TRUE(Errores().empty());
}

}  // namespace
