#!/usr/bin/env python3
"""Writes the SQL of a demo store for the four store databases (zel_local, zel_store,
zel_management, zel_online) that scripts/services.sh creates with scripts/store_schema.sql.

    demo_store.py --machine-id 00-1A-2B-3C-4D-5E [--products 3000] [--seed 7] > demo.sql

The output is Latin-1 text (load it with --default-character-set=latin1). It holds a store with its
branches, a few thousand products with Portuguese descriptions, suppliers with fixed monthly
amounts, the day's shifts, a cash register left open yesterday in the shift running now, older
work-log, register-counter and stock-history rows (some old enough to be purged), and an open
usage row for this machine dated today on the management server. Dates are relative to today.
"""
import argparse
import datetime
import random
import sys

CATEGORIES = [
    ("Mercearia", ["Arroz Agulhinha Tipo 1", "Feijão Carioca", "Feijão Preto", "Açúcar Cristal",
                   "Açúcar Refinado", "Café Torrado e Moído", "Farinha de Trigo", "Farinha de Mandioca",
                   "Macarrão Espaguete", "Macarrão Parafuso", "Óleo de Soja", "Azeite Extra Virgem",
                   "Sal Refinado", "Fubá Mimoso", "Molho de Tomate", "Extrato de Tomate",
                   "Milho Verde em Conserva", "Ervilha em Conserva", "Sardinha em Óleo",
                   "Atum Sólido", "Biscoito Cream Cracker", "Biscoito Maisena", "Achocolatado em Pó",
                   "Aveia em Flocos", "Tapioca Granulada", "Canjica Branca", "Vinagre de Maçã"]),
    ("Bebidas", ["Refrigerante de Guaraná", "Refrigerante de Cola", "Suco de Uva Integral",
                 "Suco de Laranja", "Água Mineral sem Gás", "Água Mineral com Gás",
                 "Chá Mate Gelado", "Cerveja Pilsen Lata", "Energético", "Água de Coco"]),
    ("Laticínios", ["Leite Integral UHT", "Leite Desnatado UHT", "Iogurte Natural",
                    "Requeijão Cremoso", "Manteiga com Sal", "Queijo Muçarela Fatiado",
                    "Queijo Prato", "Creme de Leite", "Leite Condensado", "Bebida Láctea de Morango"]),
    ("Limpeza", ["Sabão em Pó", "Detergente Líquido Neutro", "Água Sanitária", "Desinfetante Lavanda",
                 "Amaciante de Roupas", "Esponja Dupla Face", "Limpador Multiuso", "Sabão em Barra",
                 "Saco para Lixo 50 L", "Álcool Líquido 70%"]),
    ("Higiene", ["Sabonete Hidratante", "Creme Dental", "Escova de Dente Macia", "Xampu Anticaspa",
                 "Condicionador", "Desodorante Aerossol", "Papel Higiênico Folha Dupla",
                 "Fio Dental", "Absorvente com Abas", "Fralda Descartável G"]),
    ("Padaria", ["Pão Francês", "Pão de Forma Tradicional", "Pão de Queijo Congelado",
                 "Bolo de Fubá", "Rosca Doce", "Torrada Integral", "Biscoito de Polvilho"]),
    ("Hortifrúti", ["Banana Prata", "Maçã Fuji", "Laranja Pera", "Tomate Italiano", "Cebola",
                    "Batata Inglesa", "Cenoura", "Alface Crespa", "Mamão Formosa", "Limão Taiti"]),
]
BRANDS = ["Boa Vista", "São Jorge", "Dona Benta", "Três Corações", "Santa Amália", "Piracanjuba",
          "Bom Preço", "Estrela do Sul", "Vale Verde", "Serra Azul", "Camponesa", "Itaú Alimentos",
          "Nossa Terra", "Brasileirinho", "Sabor de Minas", "Coqueiro", "Paraná"]
SIZES = ["1 kg", "5 kg", "500 g", "200 g", "2 L", "1 L", "350 ml", "600 ml", "90 g", "400 g",
         "unidade", "pacote c/ 4", "caixa c/ 12", "fardo c/ 6"]

BRANCHES = [(1, "Loja Centro"), (2, "Loja Jardim América"), (3, "Depósito São Cristóvão")]

SUPPLIERS = [  # name, management code, management name, monthly amount, due day
    ("Imobiliária Paulista Ltda", 10, "Aluguel", 4850.00, "05"),
    ("Companhia de Energia Elétrica", 11, "Energia", 0.0, None),
    ("Contabilidade Fiscal São João", 12, "Contabilidade", 1200.00, "10"),
    ("Segurança Vigilância Noturna", 13, "Segurança", 890.50, "15"),
    ("Distribuidora de Alimentos Aurora", 20, "Mercadorias", 0.0, None),
    ("Laticínios Serra da Mantiqueira", 20, "Mercadorias", 0.0, None),
    ("Provedor de Internet Conecta", 14, "Telefone e Internet", 159.90, "20"),
    ("Sistema de Gestão Zel", 15, "Sistemas", 349.00, "25"),
    ("Limpeza e Conservação Brilho", 16, "Serviços de Limpeza", 1450.00, "28"),
    ("Bebidas Guaraná do Norte", 20, "Mercadorias", 0.0, None),
    ("Seguradora Amparo", 17, "Seguros", -75.00, "12"),
    ("Transportadora Rodovia Sul", 21, "Fretes", 0.0, "15"),
]

SHIFTS = [("Madrugada", "00:00", "07:59"), ("Manhã", "08:00", "13:59"), ("Tarde", "14:00", "19:59"),
          ("Noite", "20:00", "23:59")]


def q(value):
    """An SQL literal: NULL, a number, or a quoted text with quotes and backslashes escaped."""
    if value is None:
        return "NULL"
    if isinstance(value, (int, float)):
        return repr(round(value, 2)) if isinstance(value, float) else str(value)
    if isinstance(value, (datetime.date, datetime.time)):
        return "'" + value.isoformat() + "'"
    return "'" + str(value).replace("\\", "\\\\").replace("'", "''") + "'"


def insert(table, columns, rows, chunk=500):
    out = []
    for start in range(0, len(rows), chunk):
        values = ",\n".join("(" + ",".join(q(v) for v in row) + ")"
                            for row in rows[start:start + chunk])
        out.append(f"INSERT INTO `{table}` ({','.join(columns)}) VALUES\n{values};")
    return "\n".join(out)


def current_shift(now):
    hhmm = now.strftime("%H:%M")
    for number, (_, opens, closes) in enumerate(SHIFTS, start=1):
        if opens <= hhmm <= closes:
            return number
    return 0


def products(count, rng):
    rows = []
    used = set()
    for i in range(count):
        group, (category, items) = rng.choice(list(enumerate(CATEGORIES, start=1)))
        while True:
            description = f"{rng.choice(items)} {rng.choice(BRANDS)} {rng.choice(SIZES)}"
            if description not in used or len(used) > 0.9 * count:
                break
        used.add(description)
        code = 7891000000000 + i * 7 + rng.randint(0, 6)
        cost = round(rng.uniform(0.9, 89.0), 2)
        price = round(cost * rng.uniform(1.25, 1.85), 2)
        quantity = None if rng.random() < 0.01 else float(rng.randint(0, 480))
        active = "N" if rng.random() < 0.06 else "S"
        rows.append((code, description, quantity, price, cost, active, 1.0, float(group)))
    return rows


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--machine-id", required=True, help="this machine's identifier")
    parser.add_argument("--products", type=int, default=3000)
    parser.add_argument("--seed", type=int, default=7)
    args = parser.parse_args()
    rng = random.Random(args.seed)
    now = datetime.datetime.now()
    today = now.date()
    days = datetime.timedelta

    sql = ["SET NAMES latin1;", "USE zel_local;"]
    sql.append(insert("configuracao",
                      ["Nome", "Endereco", "Bairro", "Numero", "Cidade", "Estado", "Cep", "Tel1",
                       "Email", "Cnpj", "nomeresponsavel", "nomefantasia", "codigozel"],
                      [("Mercadinho Boa Vista", "Rua das Acácias", "Jardim América", "412",
                        "São José dos Campos", "SP", "12230000", "(12) 3921-4455",
                        "contato@boavista.example.com", "12345678000190", "Conceição Araújo",
                        "Boa Vista", 17.0)]))
    sql.append(insert("Filial", ["Codigofilial", "Nomefilial"], BRANCHES))
    sql.append(insert("Fornecedor",
                      ["Nome", "nomefan", "Cidade", "Estado", "ativo", "CodigoGerencial",
                       "Gerencial", "valor", "diavenc", "Obs"],
                      [(n, n.split()[0], "São José dos Campos", "SP", "S", float(c), g, v, d,
                        "Fornecedor de demonstração") for n, c, g, v, d in SUPPLIERS]))
    sql.append(insert("produto",
                      ["CodigoProduto", "Descricao", "quantidade", "precovenda", "precocusto",
                       "ativo", "codigofilial", "codigogrupo"], products(args.products, rng)))
    sql.append(insert("Turno", ["descricao", "horaabertura", "horafechamento"], SHIFTS))
    shift = current_shift(now)
    sql.append(insert("abrefechacaixa",
                      ["NumCaixa", "DataAbertura", "HoraAbertura", "UsuarioCaixa", "turno",
                       "maquina", "troco", "DataFechamento", "HoraFechamento", "codigofilial",
                       "filial"],
                      [("01", today - days(3), datetime.time(8, 2), "Joana", 2, "CAIXA01", 50.0,
                        today - days(3), datetime.time(13, 58), 1.0, "Loja Centro"),
                       ("02", today - days(1), datetime.time(now.hour, 0), "Márcio", shift,
                        "CAIXA02", 100.0, None, None, 1.0, "Loja Centro")]))

    sql.append("USE zel_store;")
    weekday = ["Segunda-feira", "Terça-feira", "Quarta-feira", "Quinta-feira", "Sexta-feira",
               "Sábado", "Domingo"]
    sql.append(insert("Trabalhos", ["data", "hora", "diasemana", "situacao", "usuarios", "imei"],
                      [(today - days(n), "08:1%d:00" % (n % 10), weekday[(today - days(n)).weekday()],
                        "S", "CAIXA01-joana", args.machine_id) for n in (200, 30, 2, 1)]))
    sql.append(insert("NumeroCaixaLoja", ["data", "hora", "usuario"],
                      [(today - days(n), "08:15:00", "CAIXA01-joana") for n in (5, 1)]))
    history = [(7891000000000.0 + n, 10.0, today - days(age), "F", datetime.time(21, 30),
                f"Produto fechado há {age} dias", 1.0, 3.5, 5.9)
               for age in (45, 20) for n in range(20)]
    sql.append(insert("estoque",
                      ["Codigoproduto", "Quantidade", "Data", "Fechada", "Hora", "descricao",
                       "codigofilial", "custo", "preco"], history))

    sql.append("USE zel_management;")
    sql.append(insert("movimentacao",
                      ["descricao", "data", "IMEI01", "codigofilial", "filial", "hora", "usuario",
                       "sistema"],
                      [("Abertura do sistema", today, args.machine_id, 17.0, "Mercadinho Boa Vista",
                        datetime.time(max(now.hour - 1, 0), 5), "CAIXA01-joana", "LOJA"),
                       ("Abertura do sistema", today - days(1), args.machine_id, 17.0,
                        "Mercadinho Boa Vista", datetime.time(8, 0), "CAIXA01-joana", "LOJA")]))
    sys.stdout.buffer.write(("\n".join(sql) + "\n").encode("latin-1"))


if __name__ == "__main__":
    main()
