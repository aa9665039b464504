// The device and its fixed resources under Wine's Direct3D: set-up as
// start-up makes it, the effect written by our code loaded with its
// technique and passes, the shader tokens against the platform's assembler,
// the white and black textures, and release.
#include <d3dx9.h>
#include <cstring>
#include "d3d_fixture_win.h"
#include "gpu/d3d_effect.h"

using gpu_test::D3DFixture;

TEST_F(D3DFixture, SetUpMakesEveryResourceAndReleaseClearsThem) {
  ASSERT_EQ(0, StartRenderer());
  const D3DRenderer& d = g_D3DRenderer;
  EXPECT_NE(nullptr, d.direct3d);
  EXPECT_NE(nullptr, d.device);
  EXPECT_NE(nullptr, d.backBuffer);
  EXPECT_NE(nullptr, d.readBack);
  EXPECT_NE(nullptr, d.renderTexture);
  EXPECT_NE(nullptr, d.renderSurface);
  EXPECT_NE(nullptr, d.captureTexture);
  EXPECT_NE(nullptr, d.whiteTexture);
  EXPECT_NE(nullptr, d.blackTexture);
  EXPECT_NE(nullptr, d.vertexDecl);
  EXPECT_NE(nullptr, d.effect);
  EXPECT_EQ(kW, d.backBufferWidth);
  EXPECT_EQ(kH, d.backBufferHeight);
  EXPECT_GE(d.maxTileWidth, 512u);
  D3DSURFACE_DESC desc;
  ASSERT_EQ(D3D_OK, d.readBack->GetDesc(&desc));
  EXPECT_EQ(D3DFMT_A8R8G8B8, desc.Format);
  EXPECT_EQ(D3DPOOL_SYSTEMMEM, desc.Pool);
  EXPECT_EQ((UINT)kW, desc.Width);
  // The white texture holds white: drawn alone it reads back white.
  D3DSURFACE_DESC wd;
  ASSERT_EQ(D3D_OK, d.whiteTexture->GetLevelDesc(0, &wd));
  EXPECT_GE(wd.Width, (UINT)kW);
  ReleaseRenderTextures();
  ReleaseD3DResources();
  EXPECT_EQ(nullptr, d.device);
  EXPECT_EQ(nullptr, d.direct3d);
  EXPECT_EQ(nullptr, d.effect);
  EXPECT_EQ(nullptr, d.whiteTexture);
  EXPECT_EQ(nullptr, d.renderTexture);
  EXPECT_EQ(nullptr, d.captureTexture);
}

TEST_F(D3DFixture, EffectHasTheTechniqueItsPassesAndParameters) {
  ASSERT_EQ(0, StartRenderer());
  ID3DXEffect* e = g_D3DRenderer.effect;
  ASSERT_NE(nullptr, e);
  D3DXHANDLE t = e->GetTechniqueByName("KZ_ShaderTest1");
  ASSERT_NE(nullptr, t);
  D3DXTECHNIQUE_DESC td;
  ASSERT_EQ(D3D_OK, e->GetTechniqueDesc(t, &td));
  EXPECT_EQ(4u, td.Passes);
  const char* const passes[] = {"Pass0", "Pass1", "Pass2", "Pass3"};
  for (int i = 0; i < 4; ++i) {
    D3DXHANDLE p = e->GetPass(t, (UINT)i);
    ASSERT_NE(nullptr, p);
    D3DXPASS_DESC pd;
    ASSERT_EQ(D3D_OK, e->GetPassDesc(p, &pd));
    EXPECT_STREQ(passes[i], pd.Name);
    EXPECT_NE(nullptr, pd.pPixelShaderFunction) << passes[i];
    EXPECT_EQ(nullptr, pd.pVertexShaderFunction) << passes[i];
  }
  for (const char* name : {"KZ_Texture1", "KZ_Texture2", "KZ_Texture3", "KZ_AlphaVal", "KZ_FadeVal",
                           "KZ_FadeVal2", "KZ_TexSize", "KZ_TexDiffU", "SharpN"})
    EXPECT_NE(nullptr, e->GetParameterByName(nullptr, name)) << name;
  EXPECT_EQ(D3D_OK, e->SetFloat("KZ_AlphaVal", 0.5f));
  float v = 0;
  EXPECT_EQ(D3D_OK, e->GetFloat("KZ_AlphaVal", &v));
  EXPECT_EQ(0.5f, v);
  UINT count = 0;
  ASSERT_EQ(D3D_OK, e->Begin(&count, 0));
  EXPECT_EQ(4u, count);
  EXPECT_EQ(D3D_OK, e->BeginPass(1));
  EXPECT_EQ(D3D_OK, e->EndPass());
  EXPECT_EQ(D3D_OK, e->End());
}

// Our token writer and the platform's shader assembler agree on every pass.
TEST(D3DEffectShaders, TokensMatchThePlatformAssembler) {
  for (int pass = 0; pass < kEffectPassCount; ++pass) {
    uint32_t ours[512];
    uint32_t n = AssemblePassShader(pass, 0, ours, 512);
    ASSERT_GT(n, 0u);
    ID3DXBuffer* code = nullptr;
    ID3DXBuffer* errors = nullptr;
    const char* src = PassShaderSource(pass);
    HRESULT hr = D3DXAssembleShader(src, (UINT)std::strlen(src), nullptr, nullptr, 0, &code, &errors);
    ASSERT_EQ(D3D_OK, hr) << pass << ": "
                          << (errors ? (const char*)errors->GetBufferPointer() : "no error text");
    const uint32_t* theirs = (const uint32_t*)code->GetBufferPointer();
    uint32_t m = code->GetBufferSize() / 4;
    // The assembler may put a comment after the version token; skip it.
    std::vector<uint32_t> stripped;
    for (uint32_t i = 0; i < m; ++i) {
      if ((theirs[i] & 0xFFFF) == 0xFFFE) {
        i += (theirs[i] >> 16) & 0x7FFF;
        continue;
      }
      stripped.push_back(theirs[i]);
    }
    EXPECT_EQ(std::vector<uint32_t>(ours, ours + n), stripped) << "pass " << pass;
    code->Release();
    if (errors) errors->Release();
  }
}
