// The declared (persistent) fields of every dataset the routines open, one entry per column in
// declaration order.
#include "data/declared_fields.h"

namespace zel {

namespace {
// Controle is the only auto-increment key, filled in by the server. codigozel is declared as a
// float here, while tbestoquecliente declares a column of the same name as an integer. In the data
// module, tbConfiguracao is a TMyTable and not a query like the other datasets.
const DeclaredField ktbConfiguracao[] = {
    {"Controle", DeclaredType::kInteger, 0, true},
    {"Nome", DeclaredType::kString, 50, false},
    {"Endereco", DeclaredType::kString, 50, false},
    {"Bairro", DeclaredType::kString, 40, false},
    {"Numero", DeclaredType::kString, 4, false},
    {"Cidade", DeclaredType::kString, 40, false},
    {"Estado", DeclaredType::kString, 2, false},
    {"Cep", DeclaredType::kString, 8, false},
    {"Tel1", DeclaredType::kString, 15, false},
    {"Tel2", DeclaredType::kString, 15, false},
    {"Fax", DeclaredType::kString, 15, false},
    {"Email", DeclaredType::kString, 50, false},
    {"Setor", DeclaredType::kString, 50, false},
    {"Cpf", DeclaredType::kString, 14, false},
    {"Cnpj", DeclaredType::kString, 15, false},
    {"Insc", DeclaredType::kString, 15, false},
    {"email02", DeclaredType::kString, 50, false},
    {"nomeresponsavel", DeclaredType::kString, 50, false},
    {"nomefantasia", DeclaredType::kString, 50, false},
    {"codigozel", DeclaredType::kFloat, 0, false},
};
// No field here is flagged auto-increment, so Codigofilial is a plain integer. With kFilial's
// "Select * from Filial", any other columns of that table are ignored when the dataset opens.
const DeclaredField ktbFilial[] = {
    {"Codigofilial", DeclaredType::kInteger, 0, false},
    {"Nomefilial", DeclaredType::kString, 50, false},
};
// Date, time and processing timestamp are kept as three separately typed fields (kDate, kTime,
// kDateTime). The design SQL sorts the result by data.
const DeclaredField ktblancapagarfixa[] = {
    {"id", DeclaredType::kInteger, 0, true},
    {"data", DeclaredType::kDate, 0, false},
    {"hora", DeclaredType::kTime, 0, false},
    {"dataprocessamento", DeclaredType::kDateTime, 0, false},
    {"usuario", DeclaredType::kString, 50, false},
};
// This is the widest declaration. CodigoFornecedor is the auto-increment key, while Controle and
// CodigoTipo are floats. Look-alike names (Cgc, Cpf and cgccpf; codigocidade and CodCidade;
// nomefan and nomefantasia) are separate entries, and each one must be present in the result. Obs
// and CNAE are memo fields, so their size is 0, like every type that is not a string.
const DeclaredField ktbFornecedor[] = {
    {"CodigoFornecedor", DeclaredType::kInteger, 0, true},
    {"Controle", DeclaredType::kFloat, 0, false},
    {"DtPrimeiraCompra", DeclaredType::kDate, 0, false},
    {"CodigoTipo", DeclaredType::kFloat, 0, false},
    {"Nome", DeclaredType::kString, 50, false},
    {"nomefan", DeclaredType::kString, 50, false},
    {"bCodECtCliFor", DeclaredType::kSmallint, 0, false},
    {"strNascimentotCliFor", DeclaredType::kString, 8, false},
    {"Cgc", DeclaredType::kString, 25, false},
    {"Cpf", DeclaredType::kString, 14, false},
    {"strNomeMaetCliFor", DeclaredType::kString, 40, false},
    {"strNomePaitCliFor", DeclaredType::kString, 40, false},
    {"strNomeConjugetCliFor", DeclaredType::kString, 40, false},
    {"Endereco", DeclaredType::kString, 40, false},
    {"Numero", DeclaredType::kString, 10, false},
    {"ICompletCliFor", DeclaredType::kString, 25, false},
    {"Telefone1", DeclaredType::kString, 15, false},
    {"Cep", DeclaredType::kString, 8, false},
    {"Bairro", DeclaredType::kString, 30, false},
    {"Cidade", DeclaredType::kString, 30, false},
    {"Estado", DeclaredType::kString, 2, false},
    {"strEmpresatCliFor", DeclaredType::kString, 40, false},
    {"IEmpresaTempotCliFor", DeclaredType::kString, 15, false},
    {"strEmpresaCargotCliFor", DeclaredType::kString, 15, false},
    {"sSalariotCliFor", DeclaredType::kFloat, 0, false},
    {"strEmpresaEnderecotCliFor", DeclaredType::kString, 40, false},
    {"IEmpresaCodNumerotCliFor", DeclaredType::kSmallint, 0, false},
    {"IEmpresaCompletCliFor", DeclaredType::kString, 25, false},
    {"Telefone2", DeclaredType::kString, 15, false},
    {"strEmpresaCeptCliFor", DeclaredType::kString, 8, false},
    {"strEmpresaBairrotCliFor", DeclaredType::kString, 30, false},
    {"strEmpresaCidadetCliFor", DeclaredType::kString, 30, false},
    {"strEmpresaUftCliFor", DeclaredType::kString, 2, false},
    {"strcodCarteiraProftclifor", DeclaredType::kString, 14, false},
    {"Telcontato", DeclaredType::kString, 15, false},
    {"strResidenciaTempotclifor", DeclaredType::kString, 15, false},
    {"Obs", DeclaredType::kMemo, 0, false},
    {"dtCartaDebito", DeclaredType::kDate, 0, false},
    {"Tipo", DeclaredType::kString, 1, false},
    {"CodigoSubGrupo", DeclaredType::kFloat, 0, false},
    {"DescricaoSubgrupo", DeclaredType::kString, 50, false},
    {"ie", DeclaredType::kString, 15, false},
    {"ativo", DeclaredType::kString, 1, false},
    {"email", DeclaredType::kString, 50, false},
    {"contato", DeclaredType::kString, 50, false},
    {"cgccpf", DeclaredType::kString, 25, false},
    {"codigocidade", DeclaredType::kInteger, 0, false},
    {"tipocontribuinte", DeclaredType::kInteger, 0, false},
    {"tipos", DeclaredType::kString, 50, false},
    {"CodigoGerencial", DeclaredType::kFloat, 0, false},
    {"Gerencial", DeclaredType::kString, 50, false},
    {"CodCidade", DeclaredType::kInteger, 0, false},
    {"contador", DeclaredType::kInteger, 0, false},
    {"situacao", DeclaredType::kString, 30, false},
    {"captcha", DeclaredType::kString, 30, false},
    {"CNAE", DeclaredType::kMemo, 0, false},
    {"nomefantasia", DeclaredType::kString, 50, false},
    {"iestadual", DeclaredType::kString, 50, false},
    {"kilometragem", DeclaredType::kString, 10, false},
    {"rg", DeclaredType::kString, 18, false},
    {"complemento", DeclaredType::kString, 50, false},
    {"cnaeprincipal", DeclaredType::kString, 50, false},
    {"tipoempresa", DeclaredType::kString, 30, false},
    {"dataabertura", DeclaredType::kDate, 0, false},
    {"valor", DeclaredType::kFloat, 0, false},
    {"diavenc", DeclaredType::kString, 2, false},
};
// Codes that refer to other tables are floats here (CodigoFornecedor, Codigofilial), while
// tbFornecedor and tbFilial declare those columns as integers. Settlement and entry times
// (horaquitado, horalanc) are 10-character strings, not kTime, and dataproc is the only timestamp.
// The memo field Obs comes last.
const DeclaredField ktbPagar[] = {
    {"Controle", DeclaredType::kInteger, 0, true},
    {"Nota", DeclaredType::kString, 50, false},
    {"CodigoFornecedor", DeclaredType::kFloat, 0, false},
    {"Nome", DeclaredType::kString, 100, false},
    {"Codigofilial", DeclaredType::kFloat, 0, false},
    {"nomefilial", DeclaredType::kString, 50, false},
    {"Dataemissao", DeclaredType::kDate, 0, false},
    {"Datavenc", DeclaredType::kDate, 0, false},
    {"Dataquitacao", DeclaredType::kDate, 0, false},
    {"Valor", DeclaredType::kFloat, 0, false},
    {"pago", DeclaredType::kString, 2, false},
    {"posicao", DeclaredType::kString, 15, false},
    {"especie", DeclaredType::kString, 15, false},
    {"valorpg", DeclaredType::kFloat, 0, false},
    {"codigogerencial", DeclaredType::kFloat, 0, false},
    {"gerencial", DeclaredType::kString, 50, false},
    {"usuario", DeclaredType::kString, 20, false},
    {"codigotipo", DeclaredType::kFloat, 0, false},
    {"tipo", DeclaredType::kString, 25, false},
    {"codigotipocartao", DeclaredType::kFloat, 0, false},
    {"tipocartao", DeclaredType::kString, 20, false},
    {"parcelas", DeclaredType::kFloat, 0, false},
    {"condicao", DeclaredType::kString, 20, false},
    {"totalpg", DeclaredType::kFloat, 0, false},
    {"notacontrole", DeclaredType::kString, 10, false},
    {"codigoparcela", DeclaredType::kFloat, 0, false},
    {"descparcela", DeclaredType::kString, 50, false},
    {"aplicacao", DeclaredType::kString, 20, false},
    {"opcaoentrada", DeclaredType::kString, 20, false},
    {"total", DeclaredType::kFloat, 0, false},
    {"filial", DeclaredType::kString, 50, false},
    {"gerenial", DeclaredType::kString, 50, false},
    {"codigonota", DeclaredType::kFloat, 0, false},
    {"controles", DeclaredType::kString, 15, false},
    {"desconto", DeclaredType::kFloat, 0, false},
    {"nomefornecedor", DeclaredType::kString, 50, false},
    {"tabela", DeclaredType::kString, 50, false},
    {"chavenota", DeclaredType::kString, 45, false},
    {"dataproc", DeclaredType::kDateTime, 0, false},
    {"horaquitado", DeclaredType::kString, 10, false},
    {"horalanc", DeclaredType::kString, 10, false},
    {"codigodespesa", DeclaredType::kFloat, 0, false},
    {"despesa", DeclaredType::kString, 50, false},
    {"tipos", DeclaredType::kString, 50, false},
    {"Obs", DeclaredType::kMemo, 0, false},
};
// Uses the same date, hora and dataprocessamento triple as tblancapagarfixa. Here codigozel is an
// integer, not a float as in tbConfiguracao.
const DeclaredField ktbestoquecliente[] = {
    {"id", DeclaredType::kInteger, 0, true},
    {"codigozel", DeclaredType::kInteger, 0, false},
    {"cliente", DeclaredType::kString, 50, false},
    {"imei", DeclaredType::kString, 20, false},
    {"data", DeclaredType::kDate, 0, false},
    {"hora", DeclaredType::kTime, 0, false},
    {"dataprocessamento", DeclaredType::kDateTime, 0, false},
};
// Unlike its neighbours, id is not flagged auto-increment, so it is not declared as a
// server-assigned key. totalhora is a kTime field next to hora and horafinal, and datafinal pairs
// with data.
const DeclaredField ktbmovimentacao[] = {
    {"id", DeclaredType::kInteger, 0, false},
    {"descricao", DeclaredType::kString, 50, false},
    {"data", DeclaredType::kDate, 0, false},
    {"IMEI01", DeclaredType::kString, 30, false},
    {"codigofilial", DeclaredType::kFloat, 0, false},
    {"filial", DeclaredType::kString, 50, false},
    {"hora", DeclaredType::kTime, 0, false},
    {"dataprocessamento", DeclaredType::kDateTime, 0, false},
    {"datafinal", DeclaredType::kDate, 0, false},
    {"horafinal", DeclaredType::kTime, 0, false},
    {"totalhora", DeclaredType::kTime, 0, false},
    {"usuario", DeclaredType::kString, 50, false},
    {"sistema", DeclaredType::kString, 25, false},
};
// All ten declared columns appear, with the same names, in the column list of
// StockHistoryCreateStatement. That statement also creates produto, ncm and cest, which a result
// may carry and which are then ignored. The statement gives custo and preco as DECIMAL(10,2),
// while they are declared kFloat here.
const DeclaredField ktbEstoque[] = {
    {"Controle", DeclaredType::kInteger, 0, true},
    {"Codigoproduto", DeclaredType::kFloat, 0, false},
    {"Quantidade", DeclaredType::kFloat, 0, false},
    {"Data", DeclaredType::kDate, 0, false},
    {"Fechada", DeclaredType::kString, 3, false},
    {"Hora", DeclaredType::kTime, 0, false},
    {"descricao", DeclaredType::kString, 100, false},
    {"codigofilial", DeclaredType::kFloat, 0, false},
    {"custo", DeclaredType::kFloat, 0, false},
    {"preco", DeclaredType::kFloat, 0, false},
};
// kProduto selects nine columns. All eight declared ones are among them, in a different order
// (quantidade comes after precocusto in the SELECT). codigogrupo is selected but not declared, so
// it is ignored.
const DeclaredField ktbProduto[] = {
    {"controle", DeclaredType::kInteger, 0, true},
    {"CodigoProduto", DeclaredType::kFloat, 0, false},
    {"Descricao", DeclaredType::kString, 120, false},
    {"quantidade", DeclaredType::kFloat, 0, false},
    {"precovenda", DeclaredType::kFloat, 0, false},
    {"precocusto", DeclaredType::kFloat, 0, false},
    {"ativo", DeclaredType::kString, 1, false},
    {"codigofilial", DeclaredType::kFloat, 0, false},
};
// hora is a 10-character string here, not kTime as in tbEstoque. dataprocessamento holds the full
// timestamp.
const DeclaredField ktbMyTrabalhos[] = {
    {"id", DeclaredType::kInteger, 0, true},
    {"data", DeclaredType::kDate, 0, false},
    {"hora", DeclaredType::kString, 10, false},
    {"diasemana", DeclaredType::kString, 15, false},
    {"situacao", DeclaredType::kString, 1, false},
    {"usuarios", DeclaredType::kString, 20, false},
    {"dataprocessamento", DeclaredType::kDateTime, 0, false},
    {"imei", DeclaredType::kString, 20, false},
};
// Only four fields. kNumeroCaixaLoja sorts by the auto-increment id.
const DeclaredField ktbMyNumeroCaixaLoja[] = {
    {"id", DeclaredType::kInteger, 0, true},
    {"data", DeclaredType::kDate, 0, false},
    {"hora", DeclaredType::kString, 10, false},
    {"usuario", DeclaredType::kString, 35, false},
};
// Opening and closing hours are 10-character strings, not time fields.
const DeclaredField ktbTurno[] = {
    {"controle", DeclaredType::kInteger, 0, true},
    {"descricao", DeclaredType::kString, 25, false},
    {"horaabertura", DeclaredType::kString, 10, false},
    {"horafechamento", DeclaredType::kString, 10, false},
};
// turno is the only kLargeint field among these declarations. It is the column that kAbre compares
// with :Mturno, and DataAbertura is the one compared with :Mdata, along with a null
// DataFechamento.
const DeclaredField ktbAbre[] = {
    {"Controle", DeclaredType::kInteger, 0, true},
    {"NumCaixa", DeclaredType::kString, 50, false},
    {"DataAbertura", DeclaredType::kDate, 0, false},
    {"HoraAbertura", DeclaredType::kTime, 0, false},
    {"UsuarioCaixa", DeclaredType::kString, 50, false},
    {"turno", DeclaredType::kLargeint, 0, false},
    {"maquina", DeclaredType::kString, 50, false},
    {"troco", DeclaredType::kFloat, 0, false},
    {"DataFechamento", DeclaredType::kDate, 0, false},
    {"HoraFechamento", DeclaredType::kTime, 0, false},
    {"codigofilial", DeclaredType::kFloat, 0, false},
    {"filial", DeclaredType::kString, 50, false},
};
}  // namespace

// Comparisons are exact and case-sensitive: "tbEstoque" finds ktbEstoque, but "tbestoque" falls
// through to the empty span, as does any unlisted name. The arrays have static storage, so a
// returned span stays valid for the whole run. Each name matches the one given to the dataset's
// constructor in TDM or TWindowDatasets.
std::span<const DeclaredField> DeclaredFieldsOf(std::string_view dataset) {
  if (dataset == "tbConfiguracao") return ktbConfiguracao;
  if (dataset == "tbFilial") return ktbFilial;
  if (dataset == "tblancapagarfixa") return ktblancapagarfixa;
  if (dataset == "tbFornecedor") return ktbFornecedor;
  if (dataset == "tbPagar") return ktbPagar;
  if (dataset == "tbestoquecliente") return ktbestoquecliente;
  if (dataset == "tbmovimentacao") return ktbmovimentacao;
  if (dataset == "tbEstoque") return ktbEstoque;
  if (dataset == "tbProduto") return ktbProduto;
  if (dataset == "tbMyTrabalhos") return ktbMyTrabalhos;
  if (dataset == "tbMyNumeroCaixaLoja") return ktbMyNumeroCaixaLoja;
  if (dataset == "tbTurno") return ktbTurno;
  if (dataset == "tbAbre") return ktbAbre;
  // An empty span is returned both for an unknown name and would be for a dataset with no fields,
  // so callers cannot tell the two apart.
  return {};
}

}  // namespace zel
