// SPDX-License-Identifier: MIT
// Compiled once per instruction set: foreach_target.h includes this file again
// for each one, with HWY_NAMESPACE naming it.
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "dsp/sincos_block.cpp"
#include <hwy/foreach_target.h>  // IWYU pragma: keep

#include <hwy/highway.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <initializer_list>
#include <vector>

#include "dsp/sincos_block.h"

#ifndef QELP_DSP_SINCOS_BLOCK_ONCE
#define QELP_DSP_SINCOS_BLOCK_ONCE
namespace qelp::sincos_detail {

// The library's table: for k = 0 .. 109, sin(k/128) and cos(k/128) each as
// a double and the double nearest the rest, as 64-bit patterns in the order
// sin, its rest, cos, its rest.
alignas(64) constexpr uint64_t kTableBits[440] = {
    0x0000000000000000ull, 0x0000000000000000ull, 0x3ff0000000000000ull, 0x0000000000000000ull,
    0x3f7fffeaaaaeeeefull, 0xbc1e45e2ec67b77cull, 0x3fefffc000155552ull, 0x3c8f4a01a0196daeull,
    0x3f8fffaaaaeeeed5ull, 0xbc02ab639a9f0777ull, 0x3fefff000155549full, 0x3c828a28a03a5ef3ull,
    0x3f97ff7001033255ull, 0x3bfefe2b51527336ull, 0x3feffdc006bff7e6ull, 0x3c8ae6dae86977bdull,
    0x3f9ffeaaaeeee86full, 0xbc3cd406fb224ae2ull, 0x3feffc00155527d3ull, 0xbc83b54492d89b5bull,
    0x3fa3feb2b12d45d5ull, 0x3c34ec54203d1c11ull, 0x3feff9c03414a7baull, 0x3c6991f4be6c59bfull,
    0x3fa7fdc01032fba9ull, 0xbc4599bdf46e997aull, 0x3feff7006bfdf99full, 0xbc78b3b560648d5full,
    0x3fabfc6d78586dacull, 0x3c18e4fd03dbf236ull, 0x3feff3c0c8103a31ull, 0x3c74856dbddc0e66ull,
    0x3faffaaaeeed4edbull, 0xbc42d16d32684b69ull, 0x3feff0015549f4d3ull, 0x3c8328387b99426full,
    0x3fb1fc343d808befull, 0xbc5f3d32e6f3be4full, 0x3fefebc222a8ef9full, 0x3c57934934f54c77ull,
    0x3fb3facb12d1755bull, 0xbc5921915299468cull, 0x3fefe7034129ef6full, 0xbc6cbf4337c96f97ull,
    0x3fb5f911fd10b737ull, 0xbc50184f02be9102ull, 0x3fefe1c4c3c873ebull, 0xbc35a9c9057c4a02ull,
    0x3fb7f701032550e4ull, 0x3c3afc2d1800501aull, 0x3fefdc06bf7e6b9bull, 0x3c831902b535f8dbull,
    0x3fb9f4902d55d1f9ull, 0x3c52696d7eac1dc1ull, 0x3fefd5c94b43e000ull, 0xbc62e768cb4f92f9ull,
    0x3fbbf1b78568391dull, 0x3c5e91841dea4cc8ull, 0x3fefcf0c800e99b1ull, 0x3c6ea3d786d186acull,
    0x3fbdee6f16c1cce6ull, 0xbc450f8e2fb71673ull, 0x3fefc7d078d1bc88ull, 0x3c8075d2447db685ull,
    0x3fbfeaaeee86ee36ull, 0xbc4afcb2bcc6f03bull, 0x3fefc015527d5bd3ull, 0x3c8b68f35094efb8ull,
    0x3fc0f3378ddd71d1ull, 0x3c6d8468724f0f9eull, 0x3fefb7db2bfe0695ull, 0x3c821dadf4f65ab1ull,
    0x3fc1f0d3d7afceafull, 0xbc66ef95099769a5ull, 0x3fefaf22263c4bd3ull, 0xbc552ace133a2769ull,
    0x3fc2ee285e4ab88full, 0xbc6e4d0f05dee058ull, 0x3fefa5ea641c36f2ull, 0x3c404da6ed17cc7cull,
    0x3fc3eb312c5d66cbull, 0x3c647d666b66cb91ull, 0x3fef9c340a7cc428ull, 0x3c8c5b6b063b7462ull,
    0x3fc4e7ea4dc5f27bull, 0x3c5949db2ac072fcull, 0x3fef91ff40374d01ull, 0xbc67d03f4d3a9e4cull,
    0x3fc5e44fcfa126f3ull, 0xbc66f443063f89b6ull, 0x3fef874c2e1eecf6ull, 0xbc8c6514e1332b16ull,
    0x3fc6e05dc05a4d4cull, 0xbbd32c5c8b81c940ull, 0x3fef7c1afeffde24ull, 0xbc78f55bc47540b1ull,
    0x3fc7dc102fbaf2b5ull, 0x3c45ab50e23c97c3ull, 0x3fef706bdf9ece1cull, 0xbc8698c80c36dcb4ull,
    0x3fc8d7632efaa944ull, 0xbc620fa262cbb953ull, 0x3fef643efeb82acdull, 0x3c76b00ac1fe28acull,
    0x3fc9d252d0cec312ull, 0x3c59c43d80b1137dull, 0x3fef57948cff6797ull, 0x3c6e3a0d3e03b1d5ull,
    0x3fcaccdb297a0765ull, 0xbc59883b57d6cdebull, 0x3fef4a6cbd1e3a79ull, 0x3c813df0edaebb57ull,
    0x3fcbc6f84edc6199ull, 0x3c69c1a56a7b0cabull, 0x3fef3cc7c3b3d16eull, 0xbc621a3ad28a3494ull,
    0x3fccc0a6588289a3ull, 0xbc6868d09bc87c6bull, 0x3fef2ea5d753ffedull, 0x3c8cc4215f56d583ull,
    0x3fcdb9e15fb5a5d0ull, 0xbc632e20d6cc6fc2ull, 0x3fef20073086649full, 0x3c7b940416c1984bull,
    0x3fceb2a57f8ae5a3ull, 0xbc60be06af572cebull, 0x3fef10ec09c5873bull, 0x3c8d9072762c1283ull,
    0x3fcfaaeed4f31577ull, 0xbc615d88508e32b8ull, 0x3fef01549f7deea1ull, 0x3c8d3c1e99e5cafdull,
    0x3fd0515cbf65155cull, 0xbc79b8c29dfd8ec8ull, 0x3feef141300d2f26ull, 0xbc82aa1b08ded372ull,
    0x3fd0cd00cef36436ull, 0xbc79fb0a0c93e2b5ull, 0x3feee0b1fbc0f11cull, 0xbc4bfd2380bbc3b1ull,
    0x3fd14861aa94ddebull, 0xbc6be881b5b615a4ull, 0x3feecfa744d5efa1ull, 0xbc556d0a4af541d0ull,
    0x3fd1c37d64c6b876ull, 0x3c746076fe0dcff5ull, 0x3feebe214f76efa8ull, 0xbc802f9f12ba543eull,
    0x3fd23e52111aaf36ull, 0xbc74f080334eff18ull, 0x3feeac2061bbaf4full, 0x3c62c1d53e94658dull,
    0x3fd2b8ddc43eb49full, 0x3c61553899f2d807ull, 0x3fee99a4c3a7cd83ull, 0xbc82264b1bc53ce8ull,
    0x3fd3331e94049f87ull, 0x3c7e0cb6b40c302cull, 0x3fee86aebf29a9edull, 0x3c89397afdbb58a7ull,
    0x3fd3ad129769d3d8ull, 0x3c003d5504878398ull, 0x3fee733ea0193d40ull, 0xbc86428b3546ce13ull,
    0x3fd426b7e69ee697ull, 0xbc7f09c75705c59full, 0x3fee5f54b436e9d0ull, 0x3c87eb0fd02fc8bcull,
    0x3fd4a00c9b0f3d20ull, 0x3c7823ba6bb08eadull, 0x3fee4af14b2a449cull, 0xbc868ca02e8a6833ull,
    0x3fd5190ecf68a77aull, 0x3c7b357155eef0f3ull, 0x3fee3614b680d6a5ull, 0xbc727793aa015237ull,
    0x3fd591bc9fa2f597ull, 0x3c67c74bac3fe0cbull, 0x3fee20bf49acd6c1ull, 0xbc5660aec7ef636cull,
    0x3fd60a1429078775ull, 0x3c5b1fd80ba89133ull, 0x3fee0af15a03dbceull, 0x3c5fe8e702771ae6ull,
    0x3fd682138a38d7f7ull, 0xbc7d889202444aadull, 0x3fedf4ab3ebd875eull, 0xbc8e2d8a7e6736c4ull,
    0x3fd6f9b8e33a0255ull, 0x3c742bc14ee9da0dull, 0x3feddded50f228d6ull, 0xbc6e80c8d42ba2bfull,
    0x3fd7710255764214ull, 0xbc66ead7314bb6ceull, 0x3fedc6b7eb995912ull, 0x3c54b364776dcd35ull,
    0x3fd7e7ee03c86d4eull, 0xbc7b63bcdabf5af2ull, 0x3fedaf0b6b888e83ull, 0x3c8a249e2b5e5ceaull,
    0x3fd85e7a12826949ull, 0x3c78a40e9b5face0ull, 0x3fed96e82f71a9dcull, 0x3c8ff61bd5d2039dull,
    0x3fd8d4a4a774992full, 0x3c744a02ea766326ull, 0x3fed7e4e97e17b4aull, 0xbc63b770352bed94ull,
    0x3fd94a6be9f546c5ull, 0xbc769ce13e683f58ull, 0x3fed653f073e4040ull, 0xbc876236434bec37ull,
    0x3fd9bfce02e80510ull, 0x3c709e39a320b0a4ull, 0x3fed4bb9e1c619e0ull, 0x3c8f34bb77858f61ull,
    0x3fda34c91cc50ccaull, 0xbc5a310e3b50cecdull, 0x3fed31bf8d8d7c06ull, 0x3c7e60dd3089cbddull,
    0x3fdaa95b63a09277ull, 0xbc66293eb13c0381ull, 0x3fed1750727d94f0ull, 0x3c80d52b1ec1a48eull,
    0x3fdb1d8305321617ull, 0xbc7ae242cb99f519ull, 0x3fecfc6cfa52ad9full, 0x3c88b5b5508f2a0dull,
    0x3fdb913e30dbac43ull, 0xbc7e38ad2f6c3ff1ull, 0x3fece115909a82e5ull, 0x3c81f139bb31109aull,
    0x3fdc048b17b140a3ull, 0x3c619fe6757e9fa7ull, 0x3fecc54aa2b2972eull, 0x3c64ee162ba83a98ull,
    0x3fdc7767ec7fd19eull, 0xbc5eb14d1a3d5826ull, 0x3feca90c9fc67d0bull, 0xbc646a81485e3462ull,
    0x3fdce9d2e3d4a51full, 0xbc62fc8a12dae298ull, 0x3fec8c5bf8ce1a84ull, 0x3c7ab3d1a1590123ull,
    0x3fdd5bca34047661ull, 0x3c728a44a75fc29cull, 0x3fec6f39208be53bull, 0xbc8741dbfbaadb42ull,
    0x3fddcd4c15329c9aull, 0x3c70d4c6e171fd9aull, 0x3fec51a48b8b175eull, 0xbc61bbb43b9aa880ull,
    0x3fde3e56c1582a69ull, 0xbc50a4821099f88full, 0x3fec339eb01ddd81ull, 0xbc8caaf5ee82c5c0ull,
    0x3fdeaee8744b05f0ull, 0xbc5789b43c9b027dull, 0x3fec1528065b7d50ull, 0xbc8892111312e828ull,
    0x3fdf1eff6bc4f97bull, 0x3c717212f8a7525cull, 0x3febf641081e7536ull, 0x3c8b7bd71628a9a1ull,
    0x3fdf8e99e76abc97ull, 0x3c59d950af2d00a3ull, 0x3febd6ea310294f5ull, 0x3c731bbcc88c109dull,
    0x3fdffdb628d2f57aull, 0x3c6f4a992e905b6aull, 0x3febb723fe630f32ull, 0x3c772bd2452d0a39ull,
    0x3fe0362939c69955ull, 0xbc82d8cd78397b01ull, 0x3feb96eeef58840eull, 0x3c545a3cc78fade0ull,
    0x3fe06d3686946e5bull, 0x3c83f5ae4538ff1bull, 0x3feb764b84b704c2ull, 0xbc8f5848c21b389bull,
    0x3fe0a4021e9e1001ull, 0xbc86f643a13914f6ull, 0x3feb553a410c104eull, 0x3c58ff7947027a16ull,
    0x3fe0da8b26b5672eull, 0xbc8a58def0bee909ull, 0x3feb33bba89c8948ull, 0x3c8ea6a51d1f6ca9ull,
    0x3fe110d0c4b69c3bull, 0x3c8d918998809981ull, 0x3feb11d04162a4c6ull, 0x3c71dd561efbc0c2ull,
    0x3fe146d21f8b7f82ull, 0x3c7bf9535e2739a8ull, 0x3feaef78930bd275ull, 0xbc7f836279746f94ull,
    0x3fe17c8e5f2eedb0ull, 0x3c635e57102e2488ull, 0x3feaccb526f69de5ull, 0x3c88fb6a8dd6b6ccull,
    0x3fe1b204acb02fddull, 0xbc5f190c70cbb5ffull, 0x3feaa98688308913ull, 0xbc0b83d607cd5070ull,
    0x3fe1e7343236574cull, 0x3c722a3fa4f41d5aull, 0x3fea85ed4373e02dull, 0x3c69be06385ec792ull,
    0x3fe21c1c1b0394cfull, 0x3c5e5b324b23aa31ull, 0x3fea61e9e72586afull, 0x3c858330e2fd453full,
    0x3fe250bb93788bbbull, 0x3c7ea3d02457bcceull, 0x3fea3d7d0352bdcfull, 0xbc868dbaeca19669ull,
    0x3fe28511c917a067ull, 0xbc801df1d9a16b70ull, 0x3fea18a729aee445ull, 0x3c395e25736c0358ull,
    0x3fe2b91dea88421eull, 0xbc8fa371db216ab0ull, 0x3fe9f368ed912f85ull, 0xbc81d200c5791606ull,
    0x3fe2ecdf279a3082ull, 0x3c8d3557e0e7e37eull, 0x3fe9cdc2e3f25e5cull, 0x3c83f99112993f62ull,
    0x3fe32054b148bc4full, 0x3c8f6b42095a135bull, 0x3fe9a7b5a36a6514ull, 0x3c8722cfcc9fa7a9ull,
    0x3fe3537db9be0367ull, 0x3c6b327e7af040f0ull, 0x3fe98141c42e1310ull, 0x3c8d1ff80488f08dull,
    0x3fe386597456282bull, 0xbc710fada93b07a8ull, 0x3fe95a67e00cb1fdull, 0xbc80befda21f862dull,
    0x3fe3b8e715a2840aull, 0xbc797653a7d2f07bull, 0x3fe93328926d9e92ull, 0xbc8bb77003600cdaull,
    0x3fe3eb25d36cd53aull, 0xbc5be570e1570fc0ull, 0x3fe90b84784ddaf7ull, 0xbc70feb10ab93b87ull,
    0x3fe41d14e4ba6790ull, 0x3c84608fd287ecf5ull, 0x3fe8e37c303d9ad1ull, 0xbc6463a4b53d4bf8ull,
    0x3fe44eb381cf386bull, 0xbc83ed6c1e6a5505ull, 0x3fe8bb105a5dc900ull, 0x3c8863e03e9474c1ull,
    0x3fe48000e431159full, 0xbc8b194a7463ed10ull, 0x3fe89241985d871full, 0x3c8c48d9c413ed84ull,
    0x3fe4b0fc46aab761ull, 0x3c20da05738cc59aull, 0x3fe869108d77a6c6ull, 0x3c7338ffe2bfe9ddull,
    0x3fe4e1a4e54ed51bull, 0xbc8a492f89b7c76aull, 0x3fe83f7dde701ca0ull, 0xbc4152cf609bc6e8ull,
    0x3fe511f9fd7b351cull, 0xbc85c0e861c48831ull, 0x3fe8158a31916d5dull, 0xbc6de8b90b8228deull,
    0x3fe541facddbb724ull, 0x3c7232c28520d391ull, 0x3fe7eb362eaa1488ull, 0x3c5a1d65a4a5959full,
    0x3fe571a6966d59b3ull, 0x3c5c843b4d0fb198ull, 0x3fe7c0827f09e54full, 0xbc6c73d6d72aee68ull,
    0x3fe5a0fc98813a12ull, 0xbc8d82e2b7d4227bull, 0x3fe7956fcd7f6543ull, 0xbc8ab276e9d45ae4ull,
    0x3fe5cffc16bf8f0dull, 0x3c896cb370eb578aull, 0x3fe769fec655211full, 0xbc6827d5cf8c68c5ull,
    0x3fe5fea4552a9e57ull, 0x3c80b6cef7ee20b7ull, 0x3fe73e30174efba1ull, 0xbc65d3ae3d94ad5full,
    0x3fe62cf49921ac79ull, 0xbc8edd9855b6241aull, 0x3fe712046fa77678ull, 0x3c8425b0a5029c81ull,
    0x3fe65aec2963e755ull, 0x3c8126f96b71053cull, 0x3fe6e57c800cf55eull, 0x3c860286dedbd0a6ull,
    0x3fe6888a4e134b2full, 0xbc86b7d37644d5e6ull, 0x3fe6b898fa9efb5dull, 0x3c715ac786ccf4b2ull,
    0x3fe6b5ce50b7821aull, 0xbc65d5158f702e0full, 0x3fe68b5a92eb6253ull, 0xbc89a91ad985f89cull,
    0x3fe6e2b77c40bde1ull, 0xbc70e729857fad53ull, 0x3fe65dc1fdeb8cbaull, 0xbc597c1b47337c77ull,
    0x3fe70f451d0a8c40ull, 0x3c697ede3885770dull, 0x3fe62fcff20191c7ull, 0x3c6d9143895756efull,
    0x3fe73b7680dea578ull, 0xbc72248306dc12a2ull, 0x3fe6018526f563dfull, 0x3c846ca5e0e432d0ull,
    0x3fe7674af6f7b524ull, 0x3c7e9d3f94ac84a8ull, 0x3fe5d2e255f1f17aull, 0x3c80314104c8892bull,
    0x3fe792c1d0041d52ull, 0xbc8abf05eeb354ebull, 0x3fe5a3e839824077ull, 0x3c8428aa2759be62ull,
    0x3fe7bdda5e28b3c2ull, 0x3c4ad1197ccd0393ull, 0x3fe574978d8e83f2ull, 0x3c8f4714af282d23ull,
    0x3fe7e893f5037959ull, 0x3c80eefbaa650c4cull, 0x3fe544f10f592ca5ull, 0xbc8e7ae8e6c7a62full,
    0x3fe812ede9ae4ba4ull, 0xbc87830adf402ddaull, 0x3fe514f57d7bf3daull, 0x3c747a108073c259ull,
};

// Where the classes of |x| end, as the top 32 bits of its pattern.
constexpr uint64_t kTinyEnd = 0x3e400000;   // 2^-27: sin x rounds to x, cos x to 1
// 0.85546875 · 128 = 109.5, so an |x| below this rounds to table point 109 at most, which is the
// last row. A higher limit would read past the table.
constexpr uint64_t kNearEnd = 0x3feb6000;   // 0.85546875: no reduction
// Less π/2 this is about 0.855468, just under kNearEnd's 0.85546875, so the distance from π/2
// still finds its row in the table.
constexpr uint64_t kTurnEnd = 0x400368fd;   // 2.426265: a reduction by π/2 only
// This is 2^26 · π/2 with the low bits cut off, so the multiple n of π/2 taken out of x is at most
// 2^26. The exact products with the first two pieces below rest on that.
constexpr uint64_t kShortEnd = 0x419921fb;  // 105414350: a reduction in three words

// π/2 as two doubles.
constexpr double kHalfPiHigh = 0x1.921FB54442D18p0;
// The part of π/2 that the double above cannot hold. Close to x = π/2 the difference from that
// double is tiny, and without this part few of its digits would be right.
constexpr double kHalfPiLow = 0x1.1A62633145C07p-54;
// π/2 in four pieces for x − n·π/2: the first two with short mantissas so
// that n times them is exact, the last two for the rest.
constexpr double kHalfPi1 = 0x1.921FB58000000p0;
// kHalfPi1 has 26 significant bits and this one 27. An n below 2^26 has at most 26, so the
// products need at most 26 + 26 = 52 and 27 + 26 = 53 bits, which a double just holds; n = 2^26
// itself only moves the exponent.
constexpr double kHalfPi2 = -0x1.DDE973C000000p-27;
constexpr double kHalfPi3 = -0x1.CB3B398000000p-55;
constexpr double kHalfPi4 = -0x1.d747f23e32ed7p-83;
constexpr double kTwoOverPi = 0x1.45F306DC9C883p-1;
// Adding 1.5 · 2^52 rounds to an integer in the low bits of the pattern;
// adding 1.5 · 2^45 rounds to a multiple of 1/128, its count in the low bits.
constexpr double kToInteger = 0x1.8p52;
// Doubles of this size lie 2^-7 apart, which is what does the rounding.
constexpr double kToTable = 0x1.8p45;
// Below this |a| the sine is a Taylor polynomial alone.
constexpr double kTaylorEnd = 0.126;
// The Taylor polynomial of the sine.
constexpr double kT1 = -0x1.5555555555555p-3, kT2 = 0x1.1111111110ECEp-7,
                 kT3 = -0x1.A01A019DB08B8p-13, kT4 = 0x1.71DE27B9A7ED9p-19,
                 kT5 = -0x1.ADDFFC2FCDF59p-26;
// The short sine and cosine polynomials of the distance to the table point.
constexpr double kSin3 = -1.66666666666664880952546298448555E-01;
constexpr double kSin5 = 8.33333214285722277379541354343671E-03;
// The signs are those of 1 − cos r = r²/2 − r⁴/24 + r⁶/720, not of cos r: the results c and cc are
// amounts to take away from the table value.
constexpr double kCos2 = 4.99999999999999999999950396842453E-01;
constexpr double kCos4 = -4.16666666666664434524222570944589E-02;
constexpr double kCos6 = 1.38888874007937613028114285595617E-03;

namespace {

// Arguments the self-check runs: every class of |x| and both signs, the
// limits between them, multiples of π/2 (where the reduction cancels most),
// a spread over (0, 4π) and over each binade up to the last reduced one.
std::vector<double> checkArguments() {
  std::vector<double> args;
  const double limits[] = {0.0,        0x1p-1074, 0x1p-1022, 0x1p-27, 0x1p-26,  0.126,
                           0.85546875, 1.5707963267948966, 2.426265,  3.141592653589793,
                           4.71238898038469, 6.283185307179586, 12.566370614359172,
                           105414350.0, 1.0e300,  HUGE_VAL,  NAN};
  for (const double limit : limits) {
    // The neighbouring doubles put arguments on both sides of a limit: around 0.85546875 the one
    // below is computed directly and the value itself by the π/2 step. For infinity the lower
    // neighbour is the largest finite double; NaN stays NaN.
    for (const double v : {limit, std::nextafter(limit, 0.0), std::nextafter(limit, HUGE_VAL)}) {
      args.push_back(v);
      args.push_back(-v);
    }
  }
  // Up to 399 · π/2, about 627, so that each of the four quadrants comes up about a hundred times
  // with a remainder close to 0.
  for (int k = 1; k < 400; k++) args.push_back(k * 1.5707963267948966);
  // A fixed start makes the sequence the same in each run, so the outcome of the check does not
  // vary from one start of the program to the next.
  uint64_t state = 0x9e3779b97f4a7c15ull;
  for (int i = 0; i < (1 << 14); i++) {
    state = state * 6364136223846793005ull + 1442695040888963407ull;
    // The shift leaves 53 bits, as many as a double holds, so unit is exact and lies in [0, 1).
    const double unit = static_cast<double>(state >> 11) * 0x1p-53;
    if (i % 2 == 0) {
      args.push_back(unit * 12.566370614359172);
    } else {
      // Exponents from 2^-30 to 2^27, either sign.
      const int exponent = static_cast<int>((state >> 3) % 58) - 30;
      // The remainder 0 .. 57 less 30 gives −30 .. 27. At 27 the value is at least 134217728,
      // beyond kShortEnd, so lanes that need the fallback turn up among lanes that do not.
      const double v = std::ldexp(1.0 + unit, exponent);
      args.push_back((state & 4) ? -v : v);
    }
  }
  // 17 limits · 6, 399 multiples and 16384 spread values make 16885. The count is odd, so with 2,
  // 4 or 8 lanes the last vector is short and its padded copy is checked as well.
  return args;
}

}  // namespace

}  // namespace qelp::sincos_detail
#endif  // QELP_DSP_SINCOS_BLOCK_ONCE

HWY_BEFORE_NAMESPACE();
namespace qelp::HWY_NAMESPACE {
namespace {

namespace hn = hwy::HWY_NAMESPACE;
namespace sc = qelp::sincos_detail;

using D = hn::ScalableTag<double>;

// The reference the vector path is measured against, and the path taken when that one is absent or
// fails its check. x is read before either result is written, so in may be one of the outputs.
void sincosScalar(const double* in, double* sines, double* cosines, int64_t count) {
  for (int64_t i = 0; i < count; i++) {
    const double x = in[i];
    sincos(x, &sines[i], &cosines[i]);
  }
}

// Only where MulAdd is one rounding can the vector path be the library's.
#if HWY_TARGET != HWY_SCALAR && HWY_NATIVE_FMA
constexpr bool kHasVector = true;

template <class V>
HWY_INLINE V Splat(double value) {
  return hn::Set(D(), value);
}

// The sine and cosine of a + da, |a| below about 0.86, as the library's two
// table routines give them (the sine from the Taylor polynomial alone for
// small |a|).
HWY_INLINE void sinCosNear(hn::Vec<D> a, hn::Vec<D> da, hn::Vec<D>& sine, hn::Vec<D>& cosine) {
  using V = hn::Vec<D>;
  const D d;
  const hn::RebindToUnsigned<D> du;
  const hn::RebindToSigned<D> di;
  const V zero = hn::Zero(d);
  const V magnitude = hn::Abs(a);
  // For |a| = 0.3 the sum rounds 0.3 · 128 = 38.4 to 38, so r below becomes 0.3 − 38/128 =
  // 0.003125. r may be negative and is at most 1/256 in size.
  const V rounded = hn::Add(Splat<V>(sc::kToTable), magnitude);
  // The nearest multiple of 1/128, and the distance from it.
  const V r = hn::Sub(magnitude, hn::Sub(rounded, Splat<V>(sc::kToTable)));
  // The low 32 bits of the sum's pattern are the count k of 1/128 steps, and a row has four
  // doubles, so the row starts at 4k: for 0.3, k = 38 and entry 152.
  const auto entry = hn::ShiftLeft<2>(hn::And(hn::BitCast(du, rounded), hn::Set(du, 0xffffffffu)));
  const auto index = hn::BitCast(di, entry);
  const double* table = reinterpret_cast<const double*>(sc::kTableBits);
#if HWY_TARGET == HWY_AVX2
  // Four lanes: each lane's entry is one aligned vector, and four loads
  // transposed cost less than four gathers.
  HWY_ALIGN int64_t at[4];
  hn::Store(index, di, at);
  // The aligned load holds because the table starts on a 64-byte boundary and a row is 4 · 8 = 32
  // bytes.
  const V row0 = hn::Load(d, table + at[0]);
  const V row1 = hn::Load(d, table + at[1]);
  const V row2 = hn::Load(d, table + at[2]);
  const V row3 = hn::Load(d, table + at[3]);
  // The interleaves work within each 128-bit half: even01 becomes sn0, sn1, cs0, cs1 and odd01
  // ssn0, ssn1, ccs0, ccs1. The concatenations then join lanes 0 and 1 with lanes 2 and 3, the
  // lower halves giving the sines and the upper halves the cosines.
  const V even01 = hn::InterleaveLower(d, row0, row1);
  const V odd01 = hn::InterleaveUpper(d, row0, row1);
  const V even23 = hn::InterleaveLower(d, row2, row3);
  const V odd23 = hn::InterleaveUpper(d, row2, row3);
  const V sn = hn::ConcatLowerLower(d, even23, even01);
  const V ssn = hn::ConcatLowerLower(d, odd23, odd01);
  const V cs = hn::ConcatUpperUpper(d, even23, even01);
  const V ccs = hn::ConcatUpperUpper(d, odd23, odd01);
#else
  // The same four vectors as in the branch above: the offsets 0 .. 3 choose the column within a
  // row.
  const V sn = hn::GatherIndex(d, table, index);
  const V ssn = hn::GatherIndex(d, table + 1, index);
  const V cs = hn::GatherIndex(d, table + 2, index);
  const V ccs = hn::GatherIndex(d, table + 3, index);
#endif
  // The table is entered with |a|. For a negative a the sum a + da is −(|a| − da), so the rest
  // must change sign along with a.
  const V negDa = hn::Neg(da);

  // Sine: the rest da counts with the sign of a.
  const V daSin = hn::IfThenElse(hn::Le(a, zero), negDa, da);
  const V r2 = hn::Mul(r, r);
  const V sinPoly = hn::MulAdd(r2, Splat<V>(sc::kSin5), Splat<V>(sc::kSin3));
  const V cosPoly =
      hn::MulAdd(hn::MulAdd(r2, Splat<V>(sc::kCos6), Splat<V>(sc::kCos4)), r2, Splat<V>(sc::kCos2));
  // s is the sine of the distance r + da and c is 1 minus its cosine. In s the small terms are
  // summed first and r is added last, so that little is lost to rounding.
  const V s = hn::Add(hn::MulAdd(hn::Mul(r, r2), sinPoly, daSin), r);
  const V c = hn::MulAdd(daSin, r, hn::Mul(r2, cosPoly));
  // With A = k/128 this is sin(A + r) = sin A · cos r + cos A · sin r, written as sn plus a
  // correction: s·ccs + ssn − c·sn + s·cs. Adding sn last leaves one large rounding. The nesting
  // fixes the order of the roundings, so rearranging it can change the last bit.
  const V sinCorrection = hn::MulAdd(s, cs, hn::NegMulAdd(c, sn, hn::MulAdd(s, ccs, ssn)));
  // The sum was formed for |a|, and the sine is odd, so the sign of a goes back on.
  const V sinTable = hn::CopySign(hn::Add(sn, sinCorrection), a);
  sine = sinTable;
  // Small |a|: the Taylor polynomial with the rest folded in.
  const auto small = hn::Lt(magnitude, Splat<V>(sc::kTaylorEnd));
  // The test only saves work when no lane is small; the blend at the end chooses lane by lane.
  if (!hn::AllFalse(d, small)) {
    const V a2 = hn::Mul(a, a);
    V taylor = hn::MulAdd(Splat<V>(sc::kT5), a2, Splat<V>(sc::kT4));
    taylor = hn::MulAdd(taylor, a2, Splat<V>(sc::kT3));
    taylor = hn::MulAdd(taylor, a2, Splat<V>(sc::kT2));
    taylor = hn::MulAdd(taylor, a2, Splat<V>(sc::kT1));
    const V halfDa = hn::Mul(Splat<V>(0.5), da);
    // sin(a + da) is close to a + T·a³ + da·(1 − a²/2), with T the polynomial just built. Gathered
    // around a², that is (T·a − da/2)·a² + da, and a itself is added last.
    const V tail = hn::MulAdd(hn::MulSub(taylor, a, halfDa), a2, da);
    sine = hn::IfThenElse(small, hn::Add(a, tail), sinTable);
  }

  // Cosine: the rest joins the distance first.
  const V daCos = hn::IfThenElse(hn::Lt(a, zero), negDa, da);
  // For the cosine the rest goes into the distance before the polynomials, where the sine carries
  // it along as a separate term. The two are not interchangeable if the bits are to match.
  const V rc = hn::Add(r, daCos);
  const V rc2 = hn::Mul(rc, rc);
  // sc3 is the sine of rc, and cc below is 1 minus its cosine.
  const V sc3 = hn::MulAdd(hn::Mul(rc, rc2), hn::MulAdd(rc2, Splat<V>(sc::kSin5), Splat<V>(sc::kSin3)), rc);
  const V cc = hn::Mul(
      rc2, hn::MulAdd(hn::MulAdd(rc2, Splat<V>(sc::kCos6), Splat<V>(sc::kCos4)), rc2, Splat<V>(sc::kCos2)));
  // This is cos(A + rc) = cos A · cos rc − sin A · sin rc as cs plus a correction: ccs − sc3·ssn −
  // cs·cc − sn·sc3, the smallest terms first.
  const V cosCorrection = hn::NegMulAdd(sn, sc3, hn::NegMulAdd(cs, cc, hn::NegMulAdd(sc3, ssn, ccs)));
  cosine = hn::Add(cs, cosCorrection);
}

// sincos of every lane of x; `fallback` marks the lanes to redo with sincos.
HWY_INLINE void sinCosLanes(hn::Vec<D> x, hn::Vec<D>& sine, hn::Vec<D>& cosine,
                            hn::Mask<D>& fallback) {
  using V = hn::Vec<D>;
  const D d;
  const hn::RebindToUnsigned<D> du;
  const V magnitude = hn::Abs(x);
  // For non-negative doubles the order of the bit patterns is the order of the values, so integer
  // comparisons of the top half sort the lanes into classes. Infinity and NaN have 0x7ff00000 or
  // more there, which is above kShortEnd, and so end up in the fallback.
  const auto top = hn::ShiftRight<32>(hn::BitCast(du, magnitude));
  // The three masks are nested: a near lane is also in turn and in reduced. The steps below take
  // the differences, so that a lane goes through one reduction at most.
  const auto near = hn::RebindMask(d, hn::Lt(top, hn::Set(du, sc::kNearEnd)));
  const auto turn = hn::RebindMask(d, hn::Lt(top, hn::Set(du, sc::kTurnEnd)));
  const auto reduced = hn::RebindMask(d, hn::Lt(top, hn::Set(du, sc::kShortEnd)));
  fallback = hn::Not(reduced);

  // Fallback lanes take 0: a large |a| would index past the table.
  V a = hn::IfThenElseZero(reduced, x);
  // A near lane keeps da = 0, because its a is x itself and nothing was rounded.
  V da = hn::Zero(d);
  // From 0.85546875: π/2 − |x| in two doubles.
  const auto turnOnly = hn::AndNot(near, turn);
  if (!hn::AllFalse(d, turnOnly)) {
    // This subtraction is exact, as |x| lies between half and twice π/2. Only adding kHalfPiLow
    // rounds, and low picks up what that loses. For x = 2 the result is about −0.429204.
    const V y = hn::Sub(Splat<V>(sc::kHalfPiHigh), magnitude);
    const V high = hn::Add(y, Splat<V>(sc::kHalfPiLow));
    const V low = hn::Add(hn::Sub(y, high), Splat<V>(sc::kHalfPiLow));
    a = hn::IfThenElse(turnOnly, high, a);
    da = hn::IfThenElse(turnOnly, low, da);
  }
  // From 2.426265: x − n·π/2 in two doubles, the quadrant n, and a + da
  // negated in quadrants 1 and 2.
  const auto far = hn::AndNot(turn, reduced);
  auto quadrant = hn::Zero(du);
  if (!hn::AllFalse(d, far)) {
    // For x = 5, x · 2/π is about 3.183, so n = 3 and the remainder is 5 − 4.712389 = 0.287611. t
    // keeps n in the low bits of its pattern for the quadrant, while n is the same number as a
    // plain double.
    const V t = hn::MulAdd(x, Splat<V>(sc::kTwoOverPi), Splat<V>(sc::kToInteger));
    const V n = hn::Sub(t, Splat<V>(sc::kToInteger));
    V y = hn::NegMulAdd(n, Splat<V>(sc::kHalfPi1), x);
    y = hn::NegMulAdd(n, Splat<V>(sc::kHalfPi2), y);
    // From here the products no longer come out exact. Each step subtracts its piece, then
    // recovers the rounding error as (before − after) − n · piece. The errors gather in low, so
    // high + low stays far closer to x − n·π/2 than one double could.
    const V t2 = hn::NegMulAdd(n, Splat<V>(sc::kHalfPi3), y);
    V low = hn::NegMulAdd(n, Splat<V>(sc::kHalfPi3), hn::Sub(y, t2));
    const V high = hn::NegMulAdd(n, Splat<V>(sc::kHalfPi4), t2);
    low = hn::Add(low, hn::NegMulAdd(n, Splat<V>(sc::kHalfPi4), hn::Sub(t2, high)));
    // Only n modulo 4 matters, and the low two bits give it for negative n too: for x = −5, n = −3
    // leaves 1, and −3 quarter turns end where one quarter turn does.
    const auto q = hn::And(hn::BitCast(du, t), hn::Set(du, 3));
    // Quadrants 1 and 2: the two bits of q differ.
    const auto flip = hn::RebindMask(
        d, hn::TestBit(hn::Xor(q, hn::ShiftRight<1>(q)), hn::Set(du, 1)));
    // In quadrant 1 the cosine is −sin(a) and in quadrant 2 the sine is. Negating both parts of
    // the argument gives that sign in advance, so s needs no sign change later.
    const V sa = hn::IfThenElse(flip, hn::Neg(high), high);
    const V sda = hn::IfThenElse(flip, hn::Neg(low), low);
    a = hn::IfThenElse(far, sa, a);
    da = hn::IfThenElse(far, sda, da);
    // Lanes of the other classes get quadrant 0; their own results are chosen by mask.
    quadrant = hn::IfThenElseZero(hn::RebindMask(du, far), q);
  }

  V s, c;
  // One call serves the three classes, since each has by now left its argument in a and da, small
  // enough for the table.
  sinCosNear(a, da, s, c);
  // Below 0.85546875 s and c are the answers; up to 2.426265 they are the
  // cosine and sine of π/2 − |x|.
  sine = hn::IfThenElse(turnOnly, hn::CopySign(c, x), s);
  // The cosine is even, so s goes in without the sign of x. For x = −2 the argument is −0.429204:
  // the sine is −c = −0.909297 and the cosine is s = −0.416147.
  cosine = hn::IfThenElse(turnOnly, s, c);
  if (!hn::AllFalse(d, far)) {
    // In odd quadrants sine and cosine change places, and from quadrant 2 on c counts negative.
    // For x = 5, in quadrant 3, the sine is −cos(0.287611) = −0.958924 and the cosine is
    // sin(0.287611) = 0.283662.
    const auto odd = hn::RebindMask(d, hn::TestBit(quadrant, hn::Set(du, 1)));
    const auto half = hn::RebindMask(d, hn::TestBit(quadrant, hn::Set(du, 2)));
    const V signedC = hn::IfThenElse(half, hn::Neg(c), c);
    sine = hn::IfThenElse(far, hn::IfThenElse(odd, signedC, s), sine);
    cosine = hn::IfThenElse(far, hn::IfThenElse(odd, s, signedC), cosine);
  }
  if (!hn::AllFalse(d, near)) {
    // Taking x as it stands also keeps −0.0, which the sum a + tail would turn into +0.0. The tiny
    // lanes are all near ones, so the outer test skips nothing that is needed.
    const auto tiny = hn::RebindMask(d, hn::Lt(top, hn::Set(du, sc::kTinyEnd)));
    sine = hn::IfThenElse(tiny, x, sine);
    cosine = hn::IfThenElse(tiny, Splat<V>(1.0), cosine);
  }
}

// The vector path over a block. A short last vector goes through a padded
// copy; fallback lanes are redone with sincos from a copy of their inputs,
// taken before anything is written (in may be an output).
void sincosVector(const double* in, double* sines, double* cosines, int64_t count) {
  const D d;
  const int64_t lanes = static_cast<int64_t>(hn::Lanes(d));
  // The number of lanes may be known only at run time, so the buffers are sized for the widest
  // vector the target can have.
  constexpr size_t kMaxLanes = HWY_MAX_BYTES / sizeof(double);
  HWY_ALIGN double inputs[kMaxLanes];
  HWY_ALIGN double s[kMaxLanes];
  HWY_ALIGN double c[kMaxLanes];
  // The 8 extra bytes are room for StoreMaskBits, which may write 8 bytes even when the mask has
  // only a few bits.
  uint8_t fallbackBits[(kMaxLanes + 7) / 8 + 8];
  for (int64_t i = 0; i < count; i += lanes) {
    // With 4 lanes and count = 10 the steps take 4, 4 and 2 values.
    const int64_t here = std::min(lanes, count - i);
    hn::Vec<D> x;
    if (here == lanes) {
      x = hn::LoadU(d, in + i);
    } else {
      // The zeros fill the unused lanes with a value that needs no fallback. Their results are
      // computed and then dropped.
      std::fill(inputs, inputs + lanes, 0.0);
      std::memcpy(inputs, in + i, static_cast<size_t>(here) * sizeof(double));
      x = hn::Load(d, inputs);
    }
    hn::Vec<D> sine, cosine;
    hn::Mask<D> fallback;
    sinCosLanes(x, sine, cosine, fallback);
    // The usual way out: a full vector with nothing to redo is stored directly. x was loaded whole
    // beforehand, so writing over in does no harm here.
    if (here == lanes && hn::AllFalse(d, fallback)) {
      hn::StoreU(sine, d, sines + i);
      hn::StoreU(cosine, d, cosines + i);
      continue;
    }
    // A full vector has not been through inputs yet, so x is stored there now; the loop below must
    // not read in again after its first write to an output.
    hn::Store(x, d, inputs);
    hn::Store(sine, d, s);
    hn::Store(cosine, d, c);
    hn::StoreMaskBits(d, fallback, fallbackBits);
    // Only the lanes that hold real values are copied, so nothing is written beyond count.
    for (int64_t l = 0; l < here; l++) {
      // Bit l % 8 of byte l / 8 belongs to lane l. The marked lanes hold infinities, NaN or
      // magnitudes from about 105414350 up, and the library's own call replaces the placeholder
      // results computed from 0.
      if ((fallbackBits[l / 8] >> (l % 8)) & 1) sincos(inputs[l], &s[l], &c[l]);
      sines[i + l] = s[l];
      cosines[i + l] = c[l];
    }
  }
}

#else
constexpr bool kHasVector = false;
#endif

// False means that nothing was written and the caller still has to fill the outputs, as
// SincosBlock does.
bool runVector(const double* in, double* sines, double* cosines, int64_t count) {
#if HWY_TARGET != HWY_SCALAR && HWY_NATIVE_FMA
  sincosVector(in, sines, cosines, count);
  return true;
#else
  (void)in;
  (void)sines;
  (void)cosines;
  (void)count;
  return false;
#endif
}

// Runs the list through the library and through the vector path and asks for the same bits
// throughout. One differing result turns the vector path off for this instruction set, not just
// for the argument concerned.
bool checkVector() {
  if (!kHasVector) return false;
  const std::vector<double> inputs = sc::checkArguments();
  const int64_t count = static_cast<int64_t>(inputs.size());
  std::vector<double> sinExpected(inputs.size()), cosExpected(inputs.size());
  std::vector<double> sinOurs(inputs.size()), cosOurs(inputs.size());
  sincosScalar(inputs.data(), sinExpected.data(), cosExpected.data(), count);
  if (!runVector(inputs.data(), sinOurs.data(), cosOurs.data(), count)) return false;
  const size_t bytes = inputs.size() * sizeof(double);
  // Comparing bytes is stricter than ==: it tells −0.0 from +0.0, and it accepts a NaN where the
  // other side has the same pattern.
  return std::memcmp(sinExpected.data(), sinOurs.data(), bytes) == 0 &&
         std::memcmp(cosExpected.data(), cosOurs.data(), bytes) == 0;
}

}  // namespace

// Whether this instruction set's vector path passed the self-check: each one
// has its own copy of the cached answer.
bool SincosVectorTaken() {
  // The first call pays for the check. The language guarantees a single initialisation of a local
  // static, so threads that arrive meanwhile wait for the answer instead of repeating the work.
  static const bool taken = checkVector();
  return taken;
}

// The check comes first in the condition, so the vector path writes to the caller's arrays only
// once it has passed. Either way the results have the library's bits for the arguments checked.
void SincosBlock(const double* in, double* sines, double* cosines, int64_t count) {
  if (!SincosVectorTaken() || !runVector(in, sines, cosines, count)) {
    sincosScalar(in, sines, cosines, count);
  }
}

// Leaves out the self-check, so the vector results can be looked at even where SincosBlock would
// not use them.
bool SincosVectorOnly(const double* in, double* sines, double* cosines, int64_t count) {
  return runVector(in, sines, cosines, count);
}

}  // namespace qelp::HWY_NAMESPACE
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace qelp {

// Each of these makes a table of the per-target versions, from which the calls below choose. It
// must stand in the part compiled once, after the versions for the targets exist.
HWY_EXPORT(SincosVectorTaken);
HWY_EXPORT(SincosBlock);
HWY_EXPORT(SincosVectorOnly);

// in may also be one of the outputs: both paths take their inputs before they write over them. A
// count of 0 writes nothing, though the first call still runs the self-check.
void sincosBlock(const double* in, double* sines, double* cosines, int64_t count) {
  HWY_DYNAMIC_DISPATCH(SincosBlock)(in, sines, cosines, count);
}

// Answers for the instruction set chosen on this processor, and runs the self-check if no call has
// done so yet.
bool sincosBlockIsVectorised() {
  return HWY_DYNAMIC_DISPATCH(SincosVectorTaken)();
}

// Returns false, with the outputs untouched, where the chosen instruction set has no vector path.
bool sincosBlockVectorOnly(const double* in, double* sines, double* cosines, int64_t count) {
  return HWY_DYNAMIC_DISPATCH(SincosVectorOnly)(in, sines, cosines, count);
}

}  // namespace qelp
#endif  // HWY_ONCE
